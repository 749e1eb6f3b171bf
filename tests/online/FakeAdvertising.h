#pragma once
// An advertising service for the placements' and dialogs' tests: the test says when a placement
// is ready and how a shown advertisement ends, and reads what was asked.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "platform/ads/Advertising.h"

namespace testing_support {

class FakeAdvertising : public platform::Advertising {
public:
    class Content : public platform::PlacementContent {
    public:
        Content(std::string id, bool showable)
            : PlacementContent(std::move(id)), showable_(showable) {}
        bool showable() const override { return showable_; }
        bool ready() const override { return !shown; }
        bool shown = false;

    private:
        bool showable_;
    };
    struct Showing {
        std::shared_ptr<platform::PlacementContent> content;
        engine::OwnedCall<platform::ShowResult> finished;
    };

    /// Placements answer IsReady with this.
    bool ready = false;
    /// GetPlacementContent hands out advertisements (else content that cannot be shown).
    bool showable = true;
    bool initialized = false;
    std::string gameId;
    /// Game times of the IsReady calls.
    std::vector<double> asks;
    std::vector<Showing> shows;

    void Initialize(const std::string& id, bool) override {
        initialized = true;
        gameId = id;
    }
    bool IsReady(const std::string&) override {
        asks.push_back(engine::Time::time);
        return ready;
    }
    std::shared_ptr<platform::PlacementContent> GetPlacementContent(
        const std::string& placementId) override {
        return std::make_shared<Content>(placementId, showable);
    }
    void Show(const std::shared_ptr<platform::PlacementContent>& content,
              engine::OwnedCall<platform::ShowResult> finished) override {
        if (auto* c = dynamic_cast<Content*>(content.get())) c->shown = true;
        shows.push_back({content, std::move(finished)});
    }
    /// Ends the last showing.
    void End(platform::ShowResult result) { shows.back().finished(result); }

    /// Installs a fresh one as the service; the pointer lives until the next Set.
    static FakeAdvertising& Install() {
        auto fake = std::make_unique<FakeAdvertising>();
        FakeAdvertising& ref = *fake;
        platform::Advertising::Set(std::move(fake));
        return ref;
    }
};

}  // namespace testing_support
