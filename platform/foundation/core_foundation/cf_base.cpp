/*
 * Counts references atomically in the object's __CFType base, from which the virtual destructor
 * reaches the concrete type.
 */
#include "platform/foundation/core_foundation/cf_base.h"

CFTypeRef CFRetain(CFTypeRef object) {
  if (object != nullptr)
    const_cast<__CFType*>(static_cast<const __CFType*>(object))->retainCount.fetch_add(1, std::memory_order_relaxed);
  return object;
}

void CFRelease(CFTypeRef object) {
  if (object == nullptr) return;
  auto* mutableObject = const_cast<__CFType*>(static_cast<const __CFType*>(object));
  // fetch_sub returns the count before the drop, so 1 means that this call gave up the last
  // reference.
  if (mutableObject->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete mutableObject;
}
