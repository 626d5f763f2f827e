#include "core/random.h"

namespace tessaline {

RuntimeRandom& GlobalRandom() {
  static RuntimeRandom generator;  // never seeded: every start draws the same numbers
  return generator;
}

}  // namespace tessaline
