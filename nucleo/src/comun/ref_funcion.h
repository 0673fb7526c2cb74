// A non-owning reference to a callable, for call-backs on the audio thread.
//
// std::function may allocate when it wraps a lambda with captures; this type
// never does: it stores a pointer to the caller's callable and a trampoline.
// The callable must outlive every call made through the reference.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vn {

template <class Firma>
class RefFuncion;

template <class R, class... A>
class RefFuncion<R(A...)> {
  public:
    template <class F,
              class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, RefFuncion> &&
                                       std::is_invocable_r_v<R, F&, A...>>>
    RefFuncion(F&& f) noexcept  // NOLINT: implicit on purpose, like a function pointer
        : objeto_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          llamar_([](void* o, A... a) -> R {
              return std::invoke(*static_cast<std::remove_reference_t<F>*>(o),
                                 std::forward<A>(a)...);
          }) {}

    R operator()(A... a) const { return llamar_(objeto_, std::forward<A>(a)...); }

  private:
    void* objeto_;
    R (*llamar_)(void*, A...);
};

}  // namespace vn
