#pragma once

#include <cstddef>
#include <string>

// Kind of a node of the launcher.yml reader's tree.
enum class YamlNodeType : int {
    MappingEntry = 0, // a line of key, colon and value
    SequenceItem = 1, // a line beginning with a dash and a blank
    Comment = 2,      // the text after a '#' at the end of an entry's or item's line
};

// One node of the tree built by parseYaml. Keys and values are not copied:
// the node points into the parsed text, which must outlive the tree.
//
// A node owns its children and its following siblings. Siblings are released
// one after the other, so a long list does not recurse.
class YamlNode {
public:
    YamlNode(YamlNodeType type, const char* key, size_t keyLength, const char* value, size_t valueLength);
    ~YamlNode();

    YamlNode(const YamlNode&) = delete;
    YamlNode& operator=(const YamlNode&) = delete;

    YamlNodeType getType() const;
    YamlNode* getParent() const;
    YamlNode* getNextSibling() const;
    YamlNode* getFirstChild() const;
    YamlNode* getLastChild() const;

    // The key bytes exactly as written; empty when the node has no key.
    std::string getKey() const;
    // The value bytes without blanks, tabs, CR and LF at both ends.
    std::string getValue() const;
    // The value bytes exactly as written (a comment keeps its leading blank).
    std::string getRawValue() const;
    bool hasKey() const;

    void setKey(const char* newKey, size_t length);
    void setValue(const char* newValue, size_t length);

    // Appends child as the last child and takes ownership of it. A child that
    // already has a parent or a next sibling is refused with a configuration
    // error naming offset (the reader's current position); the caller then
    // keeps ownership.
    void addChild(YamlNode* child, unsigned long offset);

    // Gives up the children: each loses its parent link, and the caller owns
    // the first one (which owns the others through their sibling links).
    YamlNode* releaseChildren();

private:
    const char* key;
    const char* value;
    size_t keyLength;
    size_t valueLength;
    YamlNodeType type;
    YamlNode* parent;
    YamlNode* nextSibling;
    YamlNode* firstChild;
    YamlNode* lastChild;
};
