#pragma once

#include <stdexcept>
#include <string>

namespace server {

/// A refusal the API reports to the caller as `{"error":{...}}` with its HTTP status.
class ApiError : public std::runtime_error {
public:
    ApiError(int httpStatus, std::string code, const std::string& message)
        : std::runtime_error(message), httpStatus_(httpStatus), code_(std::move(code)) {}

    int HttpStatus() const { return httpStatus_; }
    const std::string& Code() const { return code_; }

    static ApiError InvalidRequest(const std::string& message) {
        return ApiError(400, "InvalidRequest", message);
    }

private:
    int httpStatus_;
    std::string code_;
};

}  // namespace server
