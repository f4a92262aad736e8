/*
 * Tests parseYaml, which turns launcher settings text into a tree of YamlNode objects linked by
 * first-child and next-sibling pointers. On syntax errors it throws LauncherException with code 2
 * and a message that names the file offset. dump renders a tree as a compact string, withLineEnds
 * rewrites LF into other line ends, and errorOf captures the thrown message. The cases cover
 * nesting by indentation, comments, key and value splitting, the same results under every line-end
 * style, exact error offsets, addChild refusing a linked node, and very long or deep inputs.
 */
#include <gtest/gtest.h>

#include <string>

#include "ConfigTestSupport.h"
#include "YamlParser.h"

namespace {

// A compact picture of a tree: E key=value, I key=value, C value; children in
// braces, siblings separated by blanks.
std::string dump(const YamlNode* node) {
    std::string out;
    // Siblings are walked in a loop and only children recurse, so recursion depth follows nesting,
    // not list length.
    for (; node != nullptr; node = node->getNextSibling()) {
        if (!out.empty()) {
            out += ' ';
        }
        switch (node->getType()) {
        case YamlNodeType::MappingEntry:
            out += "E[" + node->getKey() + "]";
            break;
        case YamlNodeType::SequenceItem:
            // An item has a key when its text holds a key end, as in "- a: b".
            out += node->hasKey() ? "I[" + node->getKey() + "]" : "I";
            break;
        case YamlNodeType::Comment:
            out += "C";
            break;
        }
        // a comment is shown as held, with its leading blank
        out += "=" + (node->getType() == YamlNodeType::Comment ? node->getRawValue() : node->getValue());
        if (node->getFirstChild() != nullptr) {
            out += "{" + dump(node->getFirstChild()) + "}";
        }
    }
    return out;
}

std::string parsed(const std::string& text) {
    // The temporary tree from parseYaml lives until the end of the full expression, so dump
    // finishes before it is released.
    return dump(parseYaml(text.c_str()).get());
}

// Only LF is replaced, so the input must be written with LF line ends alone.
std::string withLineEnds(std::string text, const std::string& lineEnd) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += lineEnd;
        } else {
            out += c;
        }
    }
    return out;
}

// Returns "no error" when nothing is thrown; the error code is stored only when a pointer is
// given.
std::string errorOf(const std::string& text, int* code = nullptr) {
    try {
        parseYaml(text.c_str());
    } catch (const LauncherException& e) {
        if (code != nullptr) {
            *code = e.getCode();
        }
        return narrow(e.getMessage());
    }
    return "no error";
}

class YamlParserTest : public ::testing::Test {
protected:
    void SetUp() override { ensureCatalog(); }
};

const char* const SAMPLE = "# launcher settings\n"
                           "\n"
                           "launcher-parameters:   # main block\n"
                           "  work-dir: /var/lib/app \n"
                           "\n"
                           "     \n"
                           "    # indented comment line\n"
                           "  jvm-opts:\n"
                           "  - -Xmx1g\n"
                           "  - -Dkey: value #note\n"
                           "  banner:\n"
                           "    en: \"Hello: world\"\n"
                           "    ru:\n"
                           "  main-class-args:\n"
                           "    - nested\n"
                           "other: x\n";

// Whole-line comments, including the indented one, leave no node, while the comment after
// "launcher-parameters:" becomes its first child. The items under jvm-opts sit at its indentation,
// so they are siblings of jvm-opts, not its children, and work-dir loses its trailing blank.
const char* const SAMPLE_TREE =
    "E[launcher-parameters]={C= main block E[work-dir]=/var/lib/app E[jvm-opts]= I=-Xmx1g "
    "I[-Dkey]=value{C=note} E[banner]={E[en]=\"Hello: world\" E[ru]=} E[main-class-args]={I=nested}} "
    "E[other]=x";

TEST_F(YamlParserTest, BuildsTreeByIndentation) {
    EXPECT_EQ(SAMPLE_TREE, parsed(SAMPLE));
}

TEST_F(YamlParserTest, LineEndStylesGiveTheSameTree) {
    for (const char* lineEnd : {"\r\n", "\r"}) {
        // lineEnd[1] is '\n' (10) for CR LF and the terminating NUL (0) for lone CR, so the
        // message tells the two runs apart.
        EXPECT_EQ(SAMPLE_TREE, parsed(withLineEnds(SAMPLE, lineEnd))) << "line end " << int(lineEnd[1]);
    }
    std::string noFinalLineEnd(SAMPLE);
    noFinalLineEnd.pop_back();
    EXPECT_EQ(SAMPLE_TREE, parsed(noFinalLineEnd));
    // Each LF becomes a mix of blank lines in all three styles, which must leave no trace in the
    // tree.
    EXPECT_EQ(SAMPLE_TREE, parsed(withLineEnds(SAMPLE, "\n\n\r\n\r")));
}

TEST_F(YamlParserTest, NothingButBlankAndCommentLinesGivesNoTree) {
    for (const char* text : {"", "\n", "   \n\r\n\r", "# only\n   # comments\n\n", "#"}) {
        EXPECT_EQ(nullptr, parseYaml(text)) << text;
    }
}

TEST_F(YamlParserTest, ReadingStopsAtTheFirstNulByte) {
    // The length argument is needed because the NUL would otherwise end the literal. Past the NUL,
    // "---" would be a multiple-documents error, so an error here means reading went past the NUL.
    std::string text("a: 1\n", 5);
    text += '\0';
    text += "---\n";
    EXPECT_EQ("E[a]=1", dump(parseYaml(text.data()).get()));
}

TEST_F(YamlParserTest, EntriesKeysAndValues) {
    struct Case {
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        // colon followed by the line end or blanks only: empty value; the next line is a new key
        {"a:\nb:   \nc: 3\n", "E[a]= E[b]= E[c]=3"},
        // a colon not followed by a blank stays in the key; a blank before the colon too
        {"a:b: c\n", "E[a:b]=c"},
        {"url : http://host:8080/x\n", "E[url ]=http://host:8080/x"},
        {"a:\tb: c\n", "E[a:\tb]=c"},
        // end-of-line comments, with or without a blank before the hash sign
        {"a: b # note\n", "E[a]=b{C= note}"},
        {"a: b#c\n", "E[a]=b{C=c}"},
        {"a: #\n", "E[a]={C=}"},
        // quotes are kept, escapes are not interpreted
        {"a: \"x\\ny\"\n", "E[a]=\"x\\ny\""},
        // a tab is content, not indentation
        {"\tkey: v\n", "E[\tkey]=v"},
        // a value with tabs around it
        {"a: \t v \t\n", "E[a]=v"},
        // items: key split at the first colon followed by a blank or ending the text
        {"- a: b: c\n", "I[a]=b: c"},
        {"- a:b\n", "I=a:b"},
        {"- a:\n", "I[a]="},
        {"- a: # c\n", "I[a]={C= c}"},
        {"-  spaced\n", "I=spaced"},
        // items at the key's indentation are siblings, deeper ones children
        {"k:\n- 1\n- 2\n", "E[k]= I=1 I=2"},
        {"k:\n  - 1\n  - 2\n", "E[k]={I=1 I=2}"},
        // dedent back to a known level
        {"a:\n  b:\n    c: 1\n  d: 2\ne: 3\n", "E[a]={E[b]={E[c]=1} E[d]=2} E[e]=3"},
        {"a:\n  b:\n    c: 1\ne: 3\n", "E[a]={E[b]={E[c]=1}} E[e]=3"},
        // two dashes only, and two dots, are ordinary content
        {"..: x\n", "E[..]=x"},
    };
    for (const Case& c : cases) {
        // Catching here reports a throwing case as a failure and still runs the rest.
        try {
            EXPECT_EQ(c.tree, parsed(c.text)) << c.text;
        } catch (const LauncherException& e) {
            ADD_FAILURE() << c.text << ": " << narrow(e.getMessage());
        }
    }
}

// Expected offsets of every error for LF, CR LF, CR and without the final line end.
struct ErrorCase {
    const char* text; // written with LF line ends
    const char* key;
    int lf;
    int crlf;
    int cr;
    int noFinal;
};

// Any key not matched earlier falls through to the wrong-indent text.
std::string expectedText(const char* key, int offset) {
    std::string prefix = "Error parsing launcher.yml: ";
    std::string what;
    if (std::string(key) == "IDS_YAML_MULTIPLE_DOCS") {
        what = "multiple documents are not supported.";
    } else if (std::string(key) == "IDS_YAML_WRONG_STRUCTURE") {
        what = "wrong structure.";
    } else if (std::string(key) == "IDS_YAML_KEY_EXPECTED") {
        what = "key expected.";
    } else {
        what = "wrong indent level.";
    }
    return prefix + what + " Error at file offset " + std::to_string(offset) + ".";
}

TEST_F(YamlParserTest, SyntaxErrorsNameTheExactOffset) {
    const ErrorCase cases[] = {
        {"a: 1\n---\n", "IDS_YAML_MULTIPLE_DOCS", 5, 6, 5, 5},
        {"a: 1\n--- x\n", "IDS_YAML_MULTIPLE_DOCS", 5, 6, 5, 5},
        {"a: 1\n  ...\n", "IDS_YAML_MULTIPLE_DOCS", 7, 8, 7, 7},
        {"a:\n-x\n", "IDS_YAML_WRONG_STRUCTURE", 3, 4, 3, 3},
        {"a:\n  -\n", "IDS_YAML_WRONG_STRUCTURE", 5, 6, 5, 5},
        {"a:\n--x\n", "IDS_YAML_WRONG_STRUCTURE", 3, 4, 3, 3},
        {"-- : x\n", "IDS_YAML_WRONG_STRUCTURE", 0, 0, 0, 0},
        {"a: 1\nb\n", "IDS_YAML_KEY_EXPECTED", 6, 7, 6, 6},
        {"a:\tb\n", "IDS_YAML_KEY_EXPECTED", 4, 4, 4, 4},
        {"a: 1\nkey # c\n", "IDS_YAML_KEY_EXPECTED", 9, 10, 9, 9},
        {"a: 1\nb:c\n", "IDS_YAML_KEY_EXPECTED", 8, 9, 8, 8},
        {"a:\n  b:\n    c:\n d: 1\n", "IDS_YAML_WRONG_INDENT", 21, 25, 21, 20},
        {"a:\n    b:\n  c: 1\n", "IDS_YAML_WRONG_INDENT", 17, 20, 17, 16},
        {"  a: 1\n", "IDS_YAML_WRONG_INDENT", 7, 8, 7, 6},
        {"\n# c\n  - x\n", "IDS_YAML_WRONG_INDENT", 11, 14, 11, 10},
    };
    for (const ErrorCase& c : cases) {
        std::string lf(c.text);
        std::string noFinal = lf.substr(0, lf.size() - 1);
        int code = 0;
        EXPECT_EQ(expectedText(c.key, c.lf), errorOf(lf, &code)) << c.text;
        // The error code is checked only for the LF form.
        EXPECT_EQ(2, code) << c.text;
        EXPECT_EQ(expectedText(c.key, c.crlf), errorOf(withLineEnds(lf, "\r\n"))) << c.text;
        EXPECT_EQ(expectedText(c.key, c.cr), errorOf(withLineEnds(lf, "\r"))) << c.text;
        EXPECT_EQ(expectedText(c.key, c.noFinal), errorOf(noFinal)) << c.text;
    }
}

TEST_F(YamlParserTest, ColonAtTheVeryEndOfTheTextIsNoKeyEnd) {
    // "a: 1\nkey:" is 9 characters long, so offset 9 is the end of the text, where the key end was
    // sought.
    EXPECT_EQ(expectedText("IDS_YAML_KEY_EXPECTED", 9), errorOf("a: 1\nkey:"));
    EXPECT_EQ(expectedText("IDS_YAML_KEY_EXPECTED", 11), errorOf("a: 1\nkey:b:"));
    EXPECT_EQ(expectedText("IDS_YAML_KEY_EXPECTED", 2), errorOf("a:"));
}

TEST_F(YamlParserTest, AddChildRefusesANodeThatIsAlreadyLinked) {
    YamlNode first(YamlNodeType::MappingEntry, "a", 1, "", 0);
    YamlNode second(YamlNodeType::MappingEntry, "b", 1, "", 0);
    auto* child = new YamlNode(YamlNodeType::SequenceItem, nullptr, 0, "x", 1);
    first.addChild(child, 0);
    try {
        // 42 is the offset the error must report.
        second.addChild(child, 42);
        FAIL() << "a linked child was accepted";
    } catch (const LauncherException& e) {
        EXPECT_EQ(2, e.getCode());
        EXPECT_EQ(expectedText("IDS_YAML_WRONG_STRUCTURE", 42), narrow(e.getMessage()));
    }
    // The refused call must leave both nodes as they were: second has no child, and child keeps
    // first as its parent.
    EXPECT_EQ(nullptr, second.getFirstChild());
    EXPECT_EQ(child, first.getFirstChild());
    EXPECT_EQ(&first, child->getParent());
}

TEST_F(YamlParserTest, LongSiblingChainsAndDeepNestingAreReleased) {
    std::string text = "list:\n";
    for (int i = 0; i < 200000; ++i) {
        text += "- item\n";
    }
    auto tree = parseYaml(text.c_str());
    size_t count = 0;
    for (const YamlNode* n = tree.get(); n != nullptr; n = n->getNextSibling()) {
        ++count;
    }
    // The 200000 items sit at the key's indentation, so they are siblings of "list", giving 200000
    // + 1 nodes in one chain.
    EXPECT_EQ(200001u, count);
    // Releasing a chain this long is part of what the test name covers.
    tree.reset();

    std::string deep;
    for (int i = 0; i < 2000; ++i) {
        // Line i is indented by i blanks, one more than the line before, so this builds 2000
        // levels of nesting.
        deep += std::string(i, ' ') + "k:\n";
    }
    EXPECT_NE(nullptr, parseYaml(deep.c_str()));
}

} // namespace
