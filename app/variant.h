#pragma once

namespace qvx::app {

// Set by the executable: the production line's variant of the station.
extern const bool operatorVariant;

} // namespace qvx::app
