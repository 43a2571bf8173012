#pragma once

#include <memory>

#include "client/host/file_answers.hpp"
#include "client/host/file_job.hpp"
#include "client/host/host_delegate.hpp"
#include "client/lib/bounded_queue.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client {

// The body of a session's "orvane-files" thread: drives one inbox through
// the queued jobs, answers each step on `out` (waiting for room; a closed
// queue loses the answer) and reports each saved batch to the application.
// A batch is reported when its last file is saved, when the viewer cancels,
// when a new batch starts before it finished, and when the job queue closes;
// a file still being received then is deleted. `answers` is told of each
// acknowledgement before it is queued. Returns once `jobs` is closed and
// drained.
void write_files(std::shared_ptr<HostDelegate> delegate, QueueSender<proto::HostToViewer> out,
                 std::shared_ptr<FileAnswers> answers, QueueReceiver<FileJob> jobs);

}  // namespace ov::client
