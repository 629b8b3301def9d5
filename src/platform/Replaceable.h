#pragma once

#include <memory>

namespace platform {

// The one process-wide instance of a desktop service. Tests may put another in its place;
// replacing it with nullptr brings the desktop's own (Desktop) back.
template <typename Service, typename Desktop>
class Replaceable {
public:
    static Service& get() { return *slot(); }

    static void replace(std::unique_ptr<Service> service) {
        slot() = service ? std::move(service) : std::make_unique<Desktop>();
    }

private:
    static std::unique_ptr<Service>& slot() {
        static std::unique_ptr<Service> service = std::make_unique<Desktop>();
        return service;
    }
};

}  // namespace platform
