#include "client/host/session.hpp"

namespace ov::client {

asio::awaitable<Result<void>> run_session(std::shared_ptr<Shared>, std::unique_ptr<proto::SendStream>,
                                          std::unique_ptr<proto::RecvStream>, bool) {
    // No viewer is admitted until the session handshake is in place.
    co_return Error("sesión no autorizada");
}

}  // namespace ov::client
