/*
 * Tests the command-line parser through a helper that keeps both the success flag and the parser,
 * whose fields hold either the options read or the error text. One test covers accepted lines,
 * including Qt's own options passed through, one checks the exact message for each kind of
 * mistake, and one checks the layout of the help text.
 */
#include "app/TCommandLine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
struct Parsed {
    bool ok;
    TCommandLine line;
};
// Takes the arguments by value so the program name can be put first, where argv[0] is, without
// touching the caller's list.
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

    p = Parse({"--target", "ap10", "--print-blank", "d.pdf"});
    ASSERT_TRUE(p.ok) << p.line.Error;
    EXPECT_EQ(p.line.Target, "ap10");
    EXPECT_FALSE(p.line.Simulate);
    p = Parse({"--simulate"});
    ASSERT_TRUE(p.ok) << p.line.Error;
    EXPECT_TRUE(p.line.Simulate);
    EXPECT_EQ(p.line.Preset, "");
    // The preset comes before --simulate yet is accepted, so the check that one needs the other is
    // made after the whole line has been read.
    p = Parse({"--preset=zr10", "--simulate"});
    ASSERT_TRUE(p.ok) << p.line.Error;
    EXPECT_EQ(p.line.Preset, "zr10");
}

// Each message is compared whole. An option-like word after --print-blank is not taken as its
// value, and an empty value after = counts as none.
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
        {{"--target", "AP10"}, "option '--target' needs --print-blank"},
        {{"--print-blank", "a.pdf", "--target"}, "option '--target' needs a value: TAG"},
        {{"--preset", "zr19"}, "option '--preset' needs --simulate"},
        {{"--simulate", "--print-blank", "a.pdf"},
         "options '--simulate' and '--print-blank' exclude each other"},
        {{"--simulate", "--preset", "zr99"},
         "unknown preset 'zr99'; known presets: zr19 zr19-fw30 zr18 zr17 zr11 zr10 zr2 zr1"},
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
    // Every option on one line of its own, the square frame's name among --target's.
    for (const char* option : {"--target TAG ", "--simulate ", "--preset NAME "}) {
        // An option starts its line after a newline and two spaces; the trailing space in each
        // pattern keeps a longer option name from matching.
        const size_t at = help.find(std::string("\n  ") + option);
        ASSERT_NE(at, std::string::npos) << option;
        const size_t end = help.find('\n', at + 1);
        // Counting the leading newline, the line for "--simulate " (11 characters) must span more
        // than 19, so some description follows the option.
        EXPECT_GT(end - at, std::string(option).size() + 8) << option; // its help is there
        const std::string next = help.substr(end + 1, 4);
        // If the next line starts another option or is blank, the option's help has not wrapped
        // onto a second line.
        EXPECT_TRUE(next == "  --" || next.starts_with('\n')) << option;
    }
    EXPECT_NE(help.find("SQUARE"), std::string::npos);
}
