// Feeds arbitrary bytes to the launcher.yml reader and to the interpretation
// of its tree: every input must end in a result or a LauncherException,
// never in a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "IOsUtilsFactory.h"
#include "LauncherConfig.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "YamlParser.h"

namespace {

size_t walk(const YamlNode* node) {
    size_t bytes = 0;
    for (; node != nullptr; node = node->getNextSibling()) {
        bytes += node->getKey().size() + node->getValue().size() + node->getRawValue().size();
        bytes += walk(node->getFirstChild());
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LocalizationSupport catalog(*IOsUtilsFactory::getInstance()->getSystemUtils());
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto tree = parseYaml(text.c_str());
        walk(tree.get());
    } catch (const LauncherException&) {
    }
    try {
        PlaceholderContext context(L"/srv/instance", L"/opt/launcher", L"/opt/launcher/launcher.yml");
        LauncherConfig::parse(text.c_str(), context);
    } catch (const LauncherException&) {
    }
    return 0;
}
