#include "app/TCommandLine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
struct Parsed {
    bool ok;
    TCommandLine line;
};
Parsed Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "zr8");
    Parsed p;
    p.ok = p.line.Parse(int(args.size()), args.data());
    return p;
}
} // namespace

TEST(TCommandLine, OptionsAndQtsOwn) {
    EXPECT_TRUE(Parse({}).ok);
    Parsed p = Parse({"--print-blank", "a.pdf"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.line.PrintBlankFile, "a.pdf");
    EXPECT_FALSE(p.line.Help);
    EXPECT_EQ(Parse({"--print-blank=b.pdf"}).line.PrintBlankFile, "b.pdf");
    EXPECT_TRUE(Parse({"--help"}).line.Help);
    // Qt's options with their values are left to Qt, written either way.
    p = Parse({"-platform", "offscreen", "--style=fusion", "-reverse", "--print-blank", "c.pdf",
               "-qwindowtitle", "--not-an-option-but-a-title"});
    ASSERT_TRUE(p.ok) << p.line.Error;
    EXPECT_EQ(p.line.PrintBlankFile, "c.pdf");
}

TEST(TCommandLine, Mistakes) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--print-blank"}, "option '--print-blank' needs a value: FILE.pdf"},
        {{"--print-blank", "--help"}, "option '--print-blank' needs a value: FILE.pdf"},
        {{"--print-blank="}, "option '--print-blank' needs a value: FILE.pdf"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"blank.pdf"}, "unexpected argument 'blank.pdf'"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.ok) << c.error;
        EXPECT_EQ(p.line.Error, c.error);
    }
}

TEST(TCommandLine, HelpListsEachOptionOnOneLine) {
    const std::string help = TCommandLine::HelpText();
    EXPECT_NE(help.find("\n  --help  "), std::string::npos) << help;
    EXPECT_NE(help.find("\n  --print-blank FILE.pdf  write"), std::string::npos) << help;
}
