#pragma once

#include <QByteArray>

#include "services/web/api_error.hpp"

namespace ov::services {

// An operation's result from the body its request gave: the request's error
// as it is, else the body read by `read` (a decode error as it is).
template <class T, class Read>
ApiResult<T> readAnswer(ApiResult<QByteArray> body, Read read) {
    if (!body.ok()) return std::move(body).error();
    Decoded<T> value = read(*body);
    if (!value.ok()) return ApiError(std::move(value).error());
    return std::move(value).value();
}

}  // namespace ov::services
