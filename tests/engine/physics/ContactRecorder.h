/*
 * Turns each trigger or collision callback into one line of text, appended to a single list in
 * order of arrival, so a test can compare the whole sequence, repeats included.
 */
#pragma once
// A component that writes down every physics event it receives, for the physics tests.

#include <string>
#include <vector>

#include "engine/physics/Collider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace physics_test {

class ContactRecorder : public engine::Component {
public:
    /// "<event> <other object> <other tag>", e.g. "enter Cat Player".
    std::vector<std::string> events;
    // Grows in step with the "begin" lines of events: entry i belongs to the i-th of them.
    std::vector<engine::Collision2D> collisions;
    std::vector<engine::Collision2D> ended;

    void OnTriggerEnter2D(engine::Collider2D& other) override { Add("enter", other); }
    void OnTriggerExit2D(engine::Collider2D& other) override { Add("exit", other); }
    void OnCollisionEnter2D(const engine::Collision2D& c) override {
        Add("begin", *c.collider);
        collisions.push_back(c);
    }
    void OnCollisionExit2D(const engine::Collision2D& c) override {
        Add("end", *c.collider);
        ended.push_back(c);
    }

    // Matches from the start of the line only: "begin" counts every beginning, while "begin
    // Ground" would also count an object named "Ground2".
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    static void Register() {
        engine::ComponentRegistry::Register<ContactRecorder>("ContactRecorder");
    }

private:
    void Add(const std::string& what, engine::Collider2D& other) {
        events.push_back(what + " " + other.name() + " " + other.tag());
    }
};

}  // namespace physics_test
