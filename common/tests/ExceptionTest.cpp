/*
 * Tests the launcher's exception types and SimpleOptional. LauncherException carries an exit code
 * and a message, and LauncherOsException is caught as one with code 20. Each make...Error function
 * returns a plain LauncherException with a fixed code. Asking an empty SimpleOptional for its
 * value throws the internal-error code 21.
 */
#include <gtest/gtest.h>

#include <exception>

#include "LauncherException.h"
#include "SimpleOptional.h"

namespace {

TEST(LauncherExceptionTest, OsExceptionCaughtAsBaseKeepsCodeAndMessage) {
    try {
        throw LauncherOsException(L"disk gone");
    } catch (const LauncherException& e) {
        EXPECT_EQ(20, e.getCode());
        EXPECT_EQ(L"disk gone", e.getMessage());
    }
}

TEST(LauncherExceptionTest, OsHandlerDoesNotCatchPlainCode20) {
    bool caughtAsOs = false;
    bool caughtAsBase = false;
    try {
        try {
            // makeOsError returns a plain LauncherException with code 20, so only the outer
            // handler catches it; the code alone does not make it a LauncherOsException.
            throw makeOsError(L"x");
        } catch (const LauncherOsException&) {
            caughtAsOs = true;
        }
    } catch (const LauncherException& e) {
        caughtAsBase = true;
        EXPECT_EQ(20, e.getCode());
    }
    EXPECT_FALSE(caughtAsOs);
    EXPECT_TRUE(caughtAsBase);
}

TEST(LauncherExceptionTest, StandardHandlerDoesNotCatchIt) {
    bool caughtAsStd = false;
    try {
        try {
            // LauncherException is not caught by a std::exception handler, so it passes on to the
            // outer handler with its code 1.
            throw makeUserError(L"bad");
        } catch (const std::exception&) {
            caughtAsStd = true;
        }
    } catch (const LauncherException& e) {
        EXPECT_EQ(1, e.getCode());
    }
    EXPECT_FALSE(caughtAsStd);
}

TEST(LauncherExceptionTest, CodeFunctionsFixTheirCodes) {
    struct Case {
        LauncherException (*make)(const std::wstring&);
        int code;
    } cases[] = {{makeUserError, 1}, {makeConfigError, 2}, {makeJavaNotFoundError, 4}, {makeJavaInvocationError, 5},
                 {makeLogError, 10}, {makeOsError, 20},    {makeInternalError, 21}};
    // Each function is checked against its own code, and its message must pass through unchanged.
    for (const Case& c : cases) {
        LauncherException e = c.make(L"text");
        EXPECT_EQ(c.code, e.getCode());
        EXPECT_EQ(L"text", e.getMessage());
    }
}

TEST(LauncherExceptionTest, CopyKeepsMessageAndCodeAlsoWhenEmpty) {
    LauncherException original(7, L"");
    // An empty message must survive the copy as empty, next to its code.
    LauncherException copy(original);
    EXPECT_EQ(7, copy.getCode());
    EXPECT_TRUE(copy.getMessage().empty());
}

TEST(SimpleOptionalTest, NoneHasNoValueAndValueIsInternalError) {
    SimpleOptional<unsigned long> none = SimpleOptional<unsigned long>::none();
    EXPECT_FALSE(none.hasValue());
    try {
        (void)none.value();
        FAIL() << "value of an empty optional must throw";
    } catch (const LauncherException& e) {
        EXPECT_EQ(21, e.getCode());
        EXPECT_EQ(L"Asking value of empty optional", e.getMessage());
    }
}

TEST(SimpleOptionalTest, ZeroIsAValueAndAssigningEmptyEmpties) {
    // of(0) is full: zero is a stored value, not a marker for empty.
    SimpleOptional<unsigned long> zero = SimpleOptional<unsigned long>::of(0);
    EXPECT_TRUE(zero.hasValue());
    EXPECT_EQ(0UL, zero.value());
    SimpleOptional<unsigned long> full(250UL);
    SimpleOptional<unsigned long> copy(full);
    EXPECT_EQ(250UL, copy.value());
    // Assigning none empties only full; copy, taken earlier, keeps its own value.
    full = SimpleOptional<unsigned long>::none();
    EXPECT_FALSE(full.hasValue());
    EXPECT_TRUE(copy.hasValue());
}

} // namespace
