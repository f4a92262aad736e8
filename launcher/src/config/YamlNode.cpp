/*
 * Implements the tree node: each node stores pointer and length pairs into the parsed text for its
 * key and value, plus parent, first child, last child and next sibling links. addChild appends
 * through lastChild, the destructor frees the children and the following siblings without
 * recursing along the sibling chain, and releaseChildren passes a whole child list to a new owner.
 */
#include "YamlNode.h"

#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

YamlNode::YamlNode(YamlNodeType type, const char* key, size_t keyLength, const char* value, size_t valueLength)
    : key(key),
      value(value),
      keyLength(keyLength),
      valueLength(valueLength),
      type(type),
      parent(nullptr),
      nextSibling(nullptr),
      firstChild(nullptr),
      lastChild(nullptr) {}

YamlNode::~YamlNode() {
    // The first child takes its siblings with it.
    delete firstChild;
    // Each sibling's link is cut before it is deleted, so its own destructor finds no siblings and
    // frees only its children; a chain of 1000 siblings thus costs one loop here, not 1000 nested
    // destructor calls.
    YamlNode* next = nextSibling;
    nextSibling = nullptr;
    while (next != nullptr) {
        YamlNode* after = next->nextSibling;
        next->nextSibling = nullptr;
        delete next;
        next = after;
    }
}

YamlNodeType YamlNode::getType() const {
    return type;
}

YamlNode* YamlNode::getParent() const {
    return parent;
}

YamlNode* YamlNode::getNextSibling() const {
    return nextSibling;
}

YamlNode* YamlNode::getFirstChild() const {
    return firstChild;
}

YamlNode* YamlNode::getLastChild() const {
    return lastChild;
}

std::string YamlNode::getKey() const {
    if (key == nullptr) {
        return std::string();
    }
    return std::string(key, keyLength);
}

std::string YamlNode::getValue() const {
    if (value == nullptr) {
        return std::string();
    }
    return trimWithLineEnds(std::string(value, valueLength));
}

std::string YamlNode::getRawValue() const {
    if (value == nullptr) {
        return std::string();
    }
    return std::string(value, valueLength);
}

bool YamlNode::hasKey() const {
    return key != nullptr;
}

void YamlNode::setKey(const char* newKey, size_t length) {
    key = newKey;
    keyLength = length;
}

void YamlNode::setValue(const char* newValue, size_t length) {
    value = newValue;
    valueLength = length;
}

void YamlNode::addChild(YamlNode* child, unsigned long offset) {
    // A linked child would end up in two lists; refusing it before any link changes leaves both
    // trees as they were.
    if (child->parent != nullptr || child->nextSibling != nullptr) {
        throw makeConfigError(formatMessage("IDS_YAML_WRONG_STRUCTURE", offset));
    }
    child->parent = this;
    if (lastChild == nullptr) {
        firstChild = child;
    } else {
        lastChild->nextSibling = child;
    }
    lastChild = child;
}

YamlNode* YamlNode::releaseChildren() {
    YamlNode* first = firstChild;
    for (YamlNode* child = firstChild; child != nullptr; child = child->nextSibling) {
        child->parent = nullptr;
    }
    firstChild = nullptr;
    lastChild = nullptr;
    return first;
}
