// JVM hosting parts that need no JVM.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IMethodVariant.h"
#include "JMethodCaller.h"
#include "JavaVmManager.h"
#include "JniStrings.h"
#include "JvmEnv.h"
#include "JvmOptionMask.h"
#include "JvmTestSupport.h"
#include "LauncherJavaMethodInvocationException.h"

TEST(JniStrings, SupplementaryCharactersBecomeSurrogatePairsAndBack) {
    const std::wstring text = L"a\U0001F600z\u00e9\u4e2d";
    const std::u16string utf16 = wideToUtf16(text);
    // U+1F600 minus 0x10000 is 0xF600; the high surrogate is 0xD800 + (0xF600 >> 10) = 0xD83D and
    // the low one is 0xDC00 + (0xF600 & 0x3FF) = 0xDE00, while BMP characters pass through
    // unchanged.
    EXPECT_EQ(utf16, std::u16string(u"a\xD83D\xDE00z\u00e9\u4e2d"));
    // jchar and char16_t are both 16-bit unsigned, so the buffer is reinterpreted for the round
    // trip back to the original wide text.
    EXPECT_EQ(utf16ToWide(reinterpret_cast<const jchar*>(utf16.data()), utf16.size()), text);
}

TEST(JniStrings, InvalidCodePointsAndLoneSurrogatesBecomeReplacementCharacters) {
    std::wstring text = L"x";
    text.push_back(static_cast<wchar_t>(0xD800));
    // 0xD800 is an unpaired high surrogate and 0x110000 lies one past the last Unicode code point;
    // each becomes U+FFFD.
    text.push_back(static_cast<wchar_t>(0x110000));
    EXPECT_EQ(wideToUtf16(text), std::u16string(u"x\uFFFD\uFFFD"));
    // A low surrogate with no high one before it, and a high surrogate at the end with nothing
    // after it, are each replaced.
    const jchar lone[] = {0x61, 0xDC00, 0xD800};
    EXPECT_EQ(utf16ToWide(lone, 3), std::wstring(L"a\uFFFD\uFFFD"));
}

TEST(JniStrings, ModifiedUtf8EncodesZeroAndSupplementaryCharactersJniStyle) {
    std::wstring text = L"a";
    text.push_back(L'\0');
    text += L"\U0001F600";
    // Zero is C0 80; U+1F600 is the surrogates D83D DE00 as two 3-byte sequences.
    EXPECT_EQ(wideToModifiedUtf8(text), std::string("a\xC0\x80\xED\xA0\xBD\xED\xB8\x80"));
    // ASCII and 2-byte UTF-8 pass unchanged; a 4-byte sequence is rewritten as its surrogate pair,
    // each pair member encoded in 3 bytes.
    EXPECT_EQ(utf8ToModifiedUtf8("java/lang/String"), "java/lang/String");
    EXPECT_EQ(utf8ToModifiedUtf8("\xC3\xA9"), "\xC3\xA9");
    EXPECT_EQ(utf8ToModifiedUtf8("\xF0\x9F\x98\x80"), "\xED\xA0\xBD\xED\xB8\x80");
}

TEST(JavaVersion, ParsesJava8AndModernVersionTexts) {
    // 65535 marks text that cannot be parsed; a leading "1." takes the next piece, so 1.8.0_292
    // gives 8, and a bare 1, a negative value, letters or a number too large all give 65535.
    const std::vector<std::pair<std::wstring, int>> cases = {
        {L"1.8.0_292", 8},  {L"1.7.0", 7}, {L"11.0.2", 11}, {L"17-ea", 17},   {L"17", 17},
        {L"21.0.1+12", 21}, {L"1", 65535}, {L"1.", 65535},  {L"1-", 65535},   {L"abc", 65535},
        {L"1.x", 65535},    {L"", 65535},  {L" 9.1", 9},    {L"-5.0", 65535}, {L"99999999999", 65535},
    };
    for (const auto& c : cases) {
        // The narrowing copy truncates each wide character, which is enough for these ASCII cases.
        EXPECT_EQ(JavaVmManager::parseJavaVersion(c.first), c.second) << std::string(c.first.begin(), c.first.end());
    }
}

TEST(JavaVersion, PieceEndsAtDotOrDashAfterTheStart) {
    // Index 2 in "1.8.0" is the 8, and the piece stops at the next dot; "25-ea+3" stops at the
    // dash, and ".." from index 1 holds no digits.
    EXPECT_EQ(JavaVmManager::parseVersionNumber(L"1.8.0", 2), 8);
    EXPECT_EQ(JavaVmManager::parseVersionNumber(L"25-ea+3", 0), 25);
    EXPECT_EQ(JavaVmManager::parseVersionNumber(L"+7", 0), 7);
    EXPECT_EQ(JavaVmManager::parseVersionNumber(L"..", 1), 65535);
}

TEST(JniResultText, NamesEveryJniCodeAndFlagsOthers) {
    // Codes 0 to -6 are the jni.h results JNI_OK through JNI_EINVAL; any other code, positive or
    // more negative, gives the flag text.
    const std::map<jint, std::wstring> cases = {
        {0, L"success"},
        {-1, L"unknown error"},
        {-2, L"thread detached from the VM"},
        {-3, L"version error"},
        {-4, L"not enough memory"},
        {-5, L"VM already created"},
        {-6, L"invalid arguments"},
        {1, L"#bad code#"},
        {-7, L"#bad code#"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JavaVmManager::getJniErrorText(c.first), c.second) << c.first;
    }
}

TEST(JvmOptionMask, HidesSecretPropertyValuesOnly) {
    // Only the value of a -D property whose name looks secret is masked, and everything after the
    // first '=' goes, so x=y becomes ***; a secret word in the value, a name without '=', and non
    // -D options stay as they are.
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"-Djavax.net.ssl.keyStorePassword=s3cret", L"-Djavax.net.ssl.keyStorePassword=***"},
        {L"-Ddb.PASSWD=x=y", L"-Ddb.PASSWD=***"},
        {L"-Dapi.Token=abc", L"-Dapi.Token=***"},
        {L"-Dclient_secret=", L"-Dclient_secret=***"},
        {L"-Dapp.name=password", L"-Dapp.name=password"},
        {L"-Dpassword", L"-Dpassword"},
        {L"-Xmx512m", L"-Xmx512m"},
        {L"--add-opens=java.base/java.lang=ALL-UNNAMED", L"--add-opens=java.base/java.lang=ALL-UNNAMED"},
        {L"-XX:FlightRecorderOptions=secret=1", L"-XX:FlightRecorderOptions=secret=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(maskJvmOption(c.first), c.second);
    }
}

TEST(MethodVariants, DescribeThemselvesAndJoinProperties) {
    SingleArgumentMethodVariant single(L"stopFast", {L"a"});
    TwoArgumentsMethodVariant two(L"start", {}, {}, {});
    EXPECT_EQ(single.getDescription(), L"SingleArgumentMethodVariant(stopFast)");
    EXPECT_EQ(single.getMethodName(), L"stopFast");
    EXPECT_EQ(two.getDescription(), L"TwoArgumentsMethodVariant(start)");
    // The map sorts its keys, so daemon comes before quiet; every pair, the last one included, is
    // followed by the separator, and an empty map gives an empty string.
    EXPECT_EQ(joinProperties(std::map<std::wstring, bool>{{L"quiet", false}, {L"daemon", false}}, L";"),
              L"daemon = FALSE;quiet = FALSE;");
    EXPECT_EQ(joinProperties(std::map<std::wstring, std::wstring>{{L"instance.root", L"/srv/a"}}, L";"),
              L"instance.root = /srv/a;");
    EXPECT_EQ(joinProperties(std::map<std::wstring, std::wstring>{}, L";"), L"");
    EXPECT_EQ(booleanToText(true), L"TRUE");
}

TEST(LauncherJavaMethodInvocationException, CopyKeepsTypeMessageAndCode) {
    try {
        try {
            throw LauncherJavaMethodInvocationException(L"boom");
        } catch (const LauncherJavaMethodInvocationException& e) {
            // make_exception_ptr stores a copy, so the outer catch checks that copying keeps the
            // derived type, code 5 and the message.
            std::exception_ptr copy = std::make_exception_ptr(e);
            std::rethrow_exception(copy);
        }
    } catch (const LauncherJavaMethodInvocationException& e) {
        EXPECT_EQ(e.getCode(), 5);
        EXPECT_EQ(e.getMessage(), L"boom");
        return;
    }
    FAIL() << "the copy lost its type";
}

TEST(JMethodCaller, RefusesAnEmptyVariantList) {
    try {
        // The empty variant list alone must make the constructor throw code 21; FAIL is reached
        // only if it returns.
        JMethodCaller caller(nullptr, L"a/B", "t", {}, nullptr, true);
        FAIL();
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 21);
        EXPECT_EQ(e.getMessage(), L"Empty method call variants");
    }
}

TEST(JvmEnv, RefusesANullJvmAndANullThreadName) {
    // Each lambda is paired by index with its expected message; the JavaVM pointer 1 is a non-null
    // dummy, so the only thing at fault in that case is the null name.
    const std::vector<std::function<void()>> cases = {
        [] { JvmEnv::createNewThread(nullptr, "t"); },
        [] { JvmEnv::attachToExistingThread(nullptr); },
        [] { JvmEnv::wrapEnv(nullptr, nullptr); },
        [] { JvmEnv::createNewThread(reinterpret_cast<JavaVM*>(1), nullptr); },
    };
    const std::vector<std::wstring> texts = {
        L"JvmEnv illegal state: jvm must not be null",
        L"JvmEnv illegal state: jvm must not be null",
        L"JvmEnv illegal state: jvm must not be null",
        L"Illegal argument: must create calling thread with a nonnull name",
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        try {
            cases[i]();
            // ADD_FAILURE, unlike FAIL, lets the loop go on with the remaining cases.
            ADD_FAILURE() << i;
        } catch (const LauncherException& e) {
            EXPECT_EQ(e.getCode(), 21);
            EXPECT_EQ(e.getMessage(), texts[i]);
        }
    }
}

TEST(JavaVmManager, StopBeforeStartGivesAReadyFutureAndUnloadWithoutJvmDoesNothing) {
    const std::string log = startTestLog();
    JavaVmManager manager(L"com.acme.svc.Main", 8);
    // A stop before any start must hand back an already-ready future; wait_for with zero seconds
    // checks this without blocking, and get rethrows anything stored in it.
    std::future<void> done = manager.stop({}, nullptr, false);
    EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    done.get();
    // With no JVM loaded, unload must not log the destroy message checked below.
    manager.unload();
    const std::string text = readTestLog(log);
    EXPECT_NE(text.find("Attempting to stop java process while it is not started"), std::string::npos);
    EXPECT_EQ(text.find("Destroying JVM."), std::string::npos);
}
