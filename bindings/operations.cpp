/*
 * Lifts the engine's error buffer into a CoreError for operationDeclaringCoreError().
 */
#include "bindings/operations.hpp"

namespace ov::bindings {

CoreError readCoreError(ByteBuffer buffer) {
    return CoreErrorConverter::lift(buffer);
}

}  // namespace ov::bindings
