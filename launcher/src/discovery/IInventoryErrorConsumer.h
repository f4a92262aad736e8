#pragma once

// Receives the error texts reported by the inventory library.
class IInventoryErrorConsumer {
public:
    // UTF-8 text of the error; may be null.
    virtual void consume(const char* errorText) = 0;
    virtual ~IInventoryErrorConsumer() = default;
};
