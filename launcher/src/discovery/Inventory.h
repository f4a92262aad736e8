#pragma once

#include <string>

#include "IGraalAdapter.h"
#include "IInventory.h"

class IOsUtilsFactory;

// Asks the inventory library for a Java home, one isolate per query.
class Inventory : public IInventory {
public:
    // Neither argument is owned.
    Inventory(IGraalAdapter* adapter, IOsUtilsFactory* osUtilsFactory);

    Inventory(const Inventory&) = delete;
    Inventory& operator=(const Inventory&) = delete;

    void load() override;
    std::wstring findJava(int minimalVersion, IInventoryErrorConsumer* consumer) override;
    const std::wstring& getLastError() const override;

private:
    IOsUtilsFactory* osUtilsFactory;
    IGraalAdapter* adapter;
    GetLastErrorFunction getLastErrorFunction;
    FindJavaComponentFunction findJavaComponentFunction;
    std::wstring lastError;
};
