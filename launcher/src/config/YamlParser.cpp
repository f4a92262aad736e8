/*
 * Parses the launcher.yml subset in one pass: YamlReader turns each line with content into an
 * entry or item node, optionally with a Comment child, and hangs it under a parent chosen from a
 * stack of open indentation levels. The nodes hang under a hidden root owned by the reader, so a
 * syntax error thrown midway frees the partial tree.
 */
#include "YamlParser.h"

#include <vector>

#include "LauncherException.h"
#include "LocalizationSupport.h"

namespace {

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

[[noreturn]] void fail(const char* key, size_t offset) {
    throw makeConfigError(formatMessage(key, static_cast<unsigned long>(offset)));
}

// Walks the text line by line and builds the tree under a hidden root.
class YamlReader {
public:
    // Level 0 belongs to the root, so a first line with leading blanks has no previous node to
    // nest under and fails.
    explicit YamlReader(const char* text)
        : text(text), root(YamlNodeType::MappingEntry, nullptr, 0, nullptr, 0), currentParent(&root) {
        indents.push_back(0);
    }

    std::unique_ptr<YamlNode> read() {
        size_t pos = 0;
        while (text[pos] != '\0') {
            pos = readLine(pos);
        }
        return std::unique_ptr<YamlNode>(root.releaseChildren());
    }

private:
    // Reads the line starting at pos; returns the offset of the next line.
    size_t readLine(size_t lineStart) {
        size_t lineEnd = lineStart;
        while (text[lineEnd] != '\0' && !isLineEnd(text[lineEnd])) {
            ++lineEnd;
        }
        size_t next = lineEnd;
        if (text[next] == '\r') {
            ++next;
            if (text[next] == '\n') {
                ++next;
            }
        } else if (text[next] == '\n') {
            ++next;
        }

        size_t content = lineStart;
        // Only blanks count as indentation; a tab begins the content and so becomes part of the
        // key.
        while (content < lineEnd && text[content] == ' ') {
            ++content;
        }
        if (content == lineEnd || text[content] == '#') {
            return next; // empty, blank-only or comment line
        }
        size_t indent = content - lineStart;

        std::unique_ptr<YamlNode> node;
        size_t valueEnd;
        if (text[content] == '-') {
            if (text[content + 1] == '-' && text[content + 2] == '-') {
                fail("IDS_YAML_MULTIPLE_DOCS", content);
            }
            if (text[content + 1] != ' ') {
                fail("IDS_YAML_WRONG_STRUCTURE", content);
            }
            node = readItem(content + 1, valueEnd);
        } else if (text[content] == '.' && text[content + 1] == '.' && text[content + 2] == '.') {
            fail("IDS_YAML_MULTIPLE_DOCS", content);
        } else {
            node = readEntry(content, valueEnd);
        }

        // Both readers stop at '#', a line end or NUL; only at '#' is a Comment child made,
        // spanning from after the '#' to the line end.
        if (text[valueEnd] == '#') {
            const char* note = text + valueEnd + 1;
            auto comment = std::make_unique<YamlNode>(YamlNodeType::Comment, nullptr, 0, note,
                                                      static_cast<size_t>(text + lineEnd - note));
            node->addChild(comment.get(), valueEnd);
            // Ownership passes only after addChild succeeded; if it throws, the unique_ptr still
            // frees the comment.
            comment.release();
        }

        place(std::move(node), indent, next);
        return next;
    }

    // A sequence item; blank is the offset of the blank after the dash.
    std::unique_ptr<YamlNode> readItem(size_t blank, size_t& textEnd) {
        textEnd = blank;
        while (text[textEnd] != '\0' && !isLineEnd(text[textEnd]) && text[textEnd] != '#') {
            ++textEnd;
        }
        for (size_t i = blank; i < textEnd; ++i) {
            // The first colon followed by a blank or ending the item text makes a keyed item.
            // Example: in "- a: b" the blank is at 1 and the colon at 3, so the key is "a" and the
            // value " b" starts at 4 with length 2; without such a colon the value starts at the
            // blank and getValue trims it.
            if (text[i] == ':' && (i + 1 == textEnd || text[i + 1] == ' ')) {
                const char* key = text + blank + 1;
                return std::make_unique<YamlNode>(YamlNodeType::SequenceItem, key, static_cast<size_t>(text + i - key),
                                                  text + i + 1, textEnd - i - 1);
            }
        }
        return std::make_unique<YamlNode>(YamlNodeType::SequenceItem, nullptr, 0, text + blank, textEnd - blank);
    }

    // A mapping entry starting at start.
    std::unique_ptr<YamlNode> readEntry(size_t start, size_t& valueEnd) {
        size_t colon = start;
        for (;;) {
            char c = text[colon];
            if (c == '\0' || isLineEnd(c) || c == '#') {
                // Reaching '#', a line end or the end of text before a colon followed by a blank
                // or line end means the line has no key.
                fail("IDS_YAML_KEY_EXPECTED", colon);
            }
            if (c == ':' && (text[colon + 1] == ' ' || isLineEnd(text[colon + 1]))) {
                break;
            }
            ++colon;
        }
        valueEnd = colon + 1;
        while (text[valueEnd] != '\0' && !isLineEnd(text[valueEnd]) && text[valueEnd] != '#') {
            ++valueEnd;
        }
        return std::make_unique<YamlNode>(YamlNodeType::MappingEntry, text + start, colon - start, text + colon + 1,
                                          valueEnd - colon - 1);
    }

    // Hangs the node into the tree by its indentation; next is the offset just
    // after the line's line end (where an indentation error is reported).
    void place(std::unique_ptr<YamlNode> node, size_t indent, size_t next) {
        // Deeper than the open level: the previous node at this level becomes the parent, opening
        // exactly one new level.
        if (indent > indents.back()) {
            YamlNode* last = currentParent->getLastChild();
            if (last == nullptr) {
                fail("IDS_YAML_WRONG_INDENT", next);
            }
            currentParent = last;
            indents.push_back(indent);
        } else if (indent < indents.back()) {
            // Shallower: levels close until one is not deeper than the line, which must then
            // match. Example: with levels 0 and 2 open, a line at 1 closes 2 and fails because 1
            // is not 0.
            while (indent < indents.back()) {
                indents.pop_back();
                currentParent = currentParent->getParent();
            }
            if (indent != indents.back()) {
                fail("IDS_YAML_WRONG_INDENT", next);
            }
        }
        currentParent->addChild(node.get(), next);
        node.release();
    }

    const char* text;
    YamlNode root;
    YamlNode* currentParent;
    std::vector<size_t> indents;
};

} // namespace

std::unique_ptr<YamlNode> parseYaml(const char* text) {
    YamlReader reader(text);
    return reader.read();
}
