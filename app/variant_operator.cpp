#include "app/variant.h"

namespace qvx::app {

const bool operatorVariant = true;

} // namespace qvx::app
