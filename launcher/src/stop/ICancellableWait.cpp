/*
 * Gives the stop-wait interface its out-of-line virtual destructor.
 */
#include "ICancellableWait.h"

ICancellableWait::~ICancellableWait() = default;
