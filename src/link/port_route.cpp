/*
 * Provides the route for a port named outright, which tries its one scheme and target and ends the
 * choice either way.
 */
#include "link/port_route.h"

#include <utility>

namespace vextral {

namespace {

class FixedRoute final : public PortRoute {
 public:
  FixedRoute(std::string_view scheme, std::string target, std::string label)
      : scheme_(scheme), target_(std::move(target)), label_(std::move(label)) {}

  void choose(std::uint16_t, PortChooser& chooser) override {
    std::string refusal = chooser.take(chooser.make(scheme_, target_), label_);
    // take has already ended the choice when it returns an empty string, so only a refusal still
    // needs ending here.
    if (!refusal.empty()) chooser.refuse(std::move(refusal));
  }

 private:
  std::string scheme_;
  std::string target_;
  std::string label_;
};

}  // namespace

std::unique_ptr<PortRoute> fixedRoute(std::string_view scheme, std::string target, std::string label) {
  return std::make_unique<FixedRoute>(scheme, std::move(target), std::move(label));
}

}  // namespace vextral
