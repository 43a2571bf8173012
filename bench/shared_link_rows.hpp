#pragma once

#include <string>

namespace ov::bench {

// Rows of bench_link on a home link in the kernel (`SharedBottleneck`): an
// engine host on its near side and an engine viewer on its far side share
// the link's deep queue with another program's bulk TCP flow, either way,
// or see the link's round trip grow for good. Runs the rows whose name
// contains `only`, printing one JSON object per row.
void run_shared_bottleneck_rows(const std::string& only);

}  // namespace ov::bench
