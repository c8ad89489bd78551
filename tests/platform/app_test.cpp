// The application object, the command-line tail and the resource registries.
#include "platform/app.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/resources.h"

namespace {

// The arguments are joined by single spaces, and blanks are dropped only at the front of the
// joined text: an empty first argument leaves " after empty", which loses its space. Quotes, inner
// blanks and trailing blanks stay, and UTF-8 bytes become wide characters.
TEST(CommandLineTail, JoinsArgumentsAndSkipsLeadingBlanks) {
    struct Case {
        std::vector<const char*> args;  // after the program's name
        const wchar_t* tail;
    };
    const Case cases[] = {
        {{}, L""},
        {{"section"}, L"section"},
        {{"two", "words"}, L"two words"},
        {{"\"quoted words\""}, L"\"quoted words\""},
        {{"  \tlead", "x"}, L"lead x"},
        {{"", "after empty"}, L"after empty"},
        {{"trail  "}, L"trail  "},
        {{"in  ner"}, L"in  ner"},
        {{"caf\xc3\xa9"}, L"caf\u00e9"},
    };
    for (const Case& c : cases) {
        // The program's name counts in argc but not in the tail, so the first case passes a count
        // of 1.
        std::vector<char*> argv{const_cast<char*>("/usr/bin/lagwell")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(CommandLineTail(static_cast<int>(argv.size()), argv.data()), c.tail)
            << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(WinApp, RegistersItselfAndKeepsNameAndCommandLine) {
    EXPECT_EQ(AfxGetApp(), nullptr);
    {
        // The inner block ends the object's life, so the last check sees its destructor clear the
        // registration.
        CWinApp app(L"Named");
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(CString(app.m_pszAppName), L"Named");
        app.SetCommandLine(CString(L"-x y"));
        app.SetAppName(CString(L"Other"));
        EXPECT_EQ(CString(app.m_lpCmdLine), L"-x y");
        EXPECT_EQ(CString(app.m_pszAppName), L"Other");
        EXPECT_TRUE(app.InitInstance());
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST(Resources, StringsAndIconsAreFoundByIdentifier) {
    RegisterStringResource(9101, L"&About Test...");
    EXPECT_EQ(CString(FindStringResource(9101)), L"&About Test...");
    EXPECT_EQ(FindStringResource(9102), nullptr);

    // Static, so the registered pointer stays valid after the test returns.
    static const IconResource icon{9103, {":/no/such/icon-32.png"}};
    RegisterIconResource(&icon);
    // No such image exists, yet a registered identifier still gives a handle; only an unregistered
    // one gives null.
    const HICON loaded = LoadIconResource(9103);
    EXPECT_NE(loaded, nullptr);
    EXPECT_EQ(LoadIconResource(9103), loaded) << "loaded once, then cached";
    EXPECT_EQ(LoadIconResource(9104), nullptr);
    CWinApp app;
    EXPECT_EQ(app.LoadIcon(9103), loaded);
}

}  // namespace
