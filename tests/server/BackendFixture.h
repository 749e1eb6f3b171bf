#pragma once

#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace servertest {

/// A server on loopback over a fresh database of the parameter's kind.
class BackendTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override;
    void TearDown() override;

    /// (Re)starts the server; `adjust` changes the configuration first.
    void StartServer(const std::function<void(server::ServerConfig&)>& adjust = {});

    std::map<std::string, std::int64_t> Statistics(const std::string& ticket);
    void PostStatistic(const std::string& ticket, const std::string& name, std::int64_t value);
    json Data(const std::string& ticket);
    json Leaderboard(const std::string& ticket, const std::string& statistic,
                     const std::string& query);

    TempDir dir_;
    TestDatabase db_;
    TestClock clock_;
    std::unique_ptr<server::Server> server_;
    std::unique_ptr<ApiClient> api_;
};

std::string StoreParamName(const ::testing::TestParamInfo<StoreKind>& info);

}  // namespace servertest
