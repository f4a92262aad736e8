// The catalogue's process-wide instance: these cases need processes of their
// own (the test runner starts one per case).
#include <gtest/gtest.h>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"

TEST(InstallerCatalogueProcessTest, MessagesBeforeAnyCatalogueAreAnInternalError) {
    try {
        LocalizationSupport::getMessage("IDS_CANNOT_FIND_LIB");
        FAIL() << "no exception";
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 21);
        EXPECT_EQ(e.getMessage(), L"LocalizationSupport was not initialized.");
    }
}

TEST(InstallerCatalogueProcessTest, FirstCatalogueStaysProcessWide) {
    // Kept for the whole process: the process-wide pointer is never cleared.
    static LocalizationSupport russian(L"ru");
    LocalizationSupport english(L"en");
    EXPECT_EQ(&LocalizationSupport::getInstance(), &russian);
    EXPECT_EQ(LocalizationSupport::getMessage("IDS_ERROR_DIALOG_TITLE"), L"Установщик Velmora");

    // Under Russian the process utilities' IDS_CANNOT_CWD is the bare key.
    try {
        IOsUtilsFactory::getInstance()->getProcessUtils()->changeCurrentDirectory(L"/nonexistent/installer/dir");
        FAIL() << "no exception";
    } catch (const LauncherOsException& e) {
        EXPECT_EQ(e.getCode(), 20);
        EXPECT_EQ(e.getMessage(), L"IDS_CANNOT_CWD");
    }
}
