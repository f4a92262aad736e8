#pragma once

#include <string>

class IInventoryErrorConsumer;

// The machine's inventory of installed Java runtimes.
class IInventory {
public:
    // Loads the inventory library and its entry points; failures only set the
    // last error.
    virtual void load() = 0;
    // A Java home of at least the minimal version, or the empty string. Every
    // error text of the library goes to the consumer as well.
    virtual std::wstring findJava(int minimalVersion, IInventoryErrorConsumer* consumer) = 0;
    // Empty when no error occurred.
    virtual const std::wstring& getLastError() const = 0;
    virtual ~IInventory() = default;
};
