#include "app/variant.h"

namespace qvx::app {

const bool operatorVariant = false;

} // namespace qvx::app
