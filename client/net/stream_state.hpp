#pragma once

#include <ngtcp2/ngtcp2.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "client/net/byte_queue.hpp"
#include "client/net/wake_signal.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client {

// One QUIC stream's buffers, owned by its connection's strand.
//
// Received bytes wait here until the application reads them (only then is
// flow-control credit given back). Written bytes stay owned until the peer
// acknowledges them, as the QUIC library requires.
class StreamState {
public:
    explicit StreamState(std::int64_t id) : id_(id) {}

    std::int64_t id() const { return id_; }

    // --- receive side ---
    // Hands `data` to the reader: straight into its buffer while one waits
    // with room and nothing is buffered before, else into the buffer. Returns
    // the bytes to credit back at once: those the waiting reader took, or all
    // of them once nobody reads the stream any more. The reader is not woken
    // here: the connection wakes it once the datagrams at hand are read.
    std::size_t on_data(std::span<const std::uint8_t> data, bool fin);
    // True while a reader waits whose buffer the bytes so far have not
    // filled and that more bytes may still fill: waking it would only send
    // it back to waiting.
    bool reader_wants_more() const { return delivered_ < waiting_reader_.size() && !fin_received_; }

    // While it lives, bytes that arrive with nothing buffered before them go
    // straight into the reader's `out`, saving a copy through the buffer.
    class WaitingReader {
    public:
        WaitingReader(StreamState& stream, std::span<std::uint8_t> out) : stream_(stream) {
            stream_.waiting_reader_ = out;
            stream_.delivered_ = 0;
        }
        ~WaitingReader() { stream_.waiting_reader_ = {}; }
        WaitingReader(const WaitingReader&) = delete;
        WaitingReader& operator=(const WaitingReader&) = delete;
        // Bytes copied into `out` so far.
        std::size_t delivered() const { return stream_.delivered_; }

    private:
        StreamState& stream_;
    };

    // Nobody will read again: drops what is buffered and returns its size.
    std::size_t discard();
    void on_reset(std::uint64_t code);
    // Copies up to out.size() buffered bytes; returns how many.
    std::size_t take(std::span<std::uint8_t> out);
    bool fin_received() const { return fin_received_; }
    bool drained() const { return received_.empty(); }
    std::size_t unread() const { return received_.size(); }
    const std::optional<std::uint64_t>& reset_code() const { return reset_code_; }
    WakeSignal& readable() { return readable_; }
    // What has arrived, as other threads see it.
    std::shared_ptr<const proto::RecvProgress> arrivals() const { return arrivals_; }

    // --- send side ---
    // Queues bytes[begin, end) behind what is queued already.
    void queue(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::size_t begin, std::size_t end);
    void queue_fin() { fin_queued_ = true; }
    bool fin_queued() const { return fin_queued_; }
    // True when there is something to hand to the QUIC library.
    bool wants_to_send() const;
    // Fills `vecs` with the bytes not yet handed over; returns the count and
    // whether they reach the end of what is queued.
    std::size_t unsent(std::span<ngtcp2_vec> vecs, bool& reaches_end) const;
    void written(std::size_t bytes, bool fin);
    // The peer's flow control lets `left` more bytes through after those
    // written so far.
    void credit_left(std::uint64_t left);
    // The peer acknowledged everything below `offset`; returns bytes freed.
    std::uint64_t acked_up_to(std::uint64_t offset);
    // Bytes queued and not yet acknowledged.
    std::uint64_t unacked() const { return queued_offset_ - acked_offset_; }
    // Bytes queued and not yet handed to the QUIC library.
    std::uint64_t unsent_bytes() const { return queued_offset_ - written_offset_; }
    // Forgets the bytes not yet handed to the QUIC library, once they will
    // never be sent, and counts them as no longer waiting (sent) in the
    // progress; returns how many there were.
    std::uint64_t drop_unsent();
    // The send side's offsets as other threads see them.
    std::shared_ptr<const proto::SendProgress> progress() const { return progress_; }

    // The peer asked us to stop sending; the library has reset the stream.
    void on_stopped_by_peer() {
        stopped_by_peer_ = true;
        progress_->stopped.store(true);
    }
    bool stopped_by_peer() const { return stopped_by_peer_; }
    void mark_reset() { reset_sent_ = true; }
    bool reset_sent() const { return reset_sent_; }

    // The library is done with the stream; returns the bytes released.
    std::uint64_t on_closed();
    bool closed() const { return closed_; }

    // Write-pass bookkeeping: the library refused more data for now.
    bool blocked = false;

private:
    struct Piece {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        std::size_t begin;
        std::size_t end;
        std::size_t size() const { return end - begin; }
    };

    std::int64_t id_;

    ByteQueue received_;
    std::span<std::uint8_t> waiting_reader_;  // see WaitingReader
    std::size_t delivered_ = 0;
    bool fin_received_ = false;
    bool discarding_ = false;
    std::optional<std::uint64_t> reset_code_;
    WakeSignal readable_;
    std::shared_ptr<proto::RecvProgress> arrivals_ = std::make_shared<proto::RecvProgress>();

    std::deque<Piece> pieces_;  // from acked_offset_ to queued_offset_
    std::uint64_t acked_offset_ = 0;
    std::uint64_t written_offset_ = 0;
    std::uint64_t queued_offset_ = 0;
    bool fin_queued_ = false;
    bool fin_written_ = false;
    bool stopped_by_peer_ = false;
    std::shared_ptr<proto::SendProgress> progress_ = std::make_shared<proto::SendProgress>();
    bool reset_sent_ = false;
    bool closed_ = false;
};

}  // namespace ov::client
