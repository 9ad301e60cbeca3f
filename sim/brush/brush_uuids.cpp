/*
 * Builds full brush UUIDs from short ids; the result is lower case.
 */
#include "sim/brush/brush_uuids.h"

#include "platform/ble/ble_central.h"

namespace sim {

std::string FullUuid(const std::string& short_id) {
  return platform::ble::ToLower("5402" + short_id + "-0200-AFB1-E511-542660CD3E69");
}

}  // namespace sim
