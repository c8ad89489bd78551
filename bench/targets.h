// The rows relay_bench prints, and the targets it judges its figures by:
// each target line says met or NOT met, and the figures it was judged on.
#pragma once

#include <vector>

#include "bench/results.h"

namespace lagwell {

std::vector<RowSpec> Rows();
void PrintTargets(const Results& results);

}  // namespace lagwell
