#pragma once

#include <string>

namespace ov::bench {

// Rows of bench_link on a home link in the kernel (`SharedBottleneck`): an
// engine host on its near side and an engine viewer on its far side share
// the link's deep queue with another program's bulk TCP flow, either way,
// or see the link's round trip grow for good. Runs the rows whose name
// contains `only`, printing one JSON object per row.
//
// Beside the TCP flow (from 5 to 25 s of a 30 s session of 6 KB frames at
// 30 a second): the frames a second the viewer got of those sent while the
// flow ran, and of those of its last 10 s, once its queue is full; their
// delay from `Host::send_frame` to the viewer's `on_frame`, one-way delay
// included; the flow's kB/s and smoothed round trip; in the rows with the
// viewer's 100 MiB download, its kB/s over the flow's last 10 s.
// After the round trip grows at 15 s, with the download under way: its kB/s
// over the 10 s before and from 10 to 20 s after, and the video then.
// Beside our own 100 MiB download alone (from 5 to 25 s of a 25 s session):
// the video as above, and the download's kB/s and share of the link.
// When the round trip grows and, 25 s later, shrinks back, with the download
// under way: the video's delay from 15 to 25 s after each change, against
// the path's round trip plus 0.3 s.
// Our download beside four other programs' downloads, and on a link of
// 1 Mbit/s up and 20 Mbit/s down beside another program's upload (from 20 to
// 30 s of a 30 s session, the flows running from 5 s): our share of the link
// (at most 40 %) and the flows' kB/s (the upload's at least half its link).
// Rows with a bound say whether it holds.
void run_shared_bottleneck_rows(const std::string& only);

}  // namespace ov::bench
