#pragma once

#include <utility>
#include <variant>

namespace kestrawn {

/// Wraps an error value so that `result` can be built from it unambiguously.
template <typename E>
struct failure {
    E error;
};

template <typename E>
failure(E) -> failure<E>;

/// A value or the error that stopped it. The program uses no exceptions: every
/// fallible step returns one of these, and [[nodiscard]] makes the compiler
/// point at any caller that drops one unread.
template <typename T, typename E>
class [[nodiscard]] result {
public:
    // Implicit, as std::expected's are, so that a function returns a value
    // or `failure{error}` as it would return a value of its own type.
    // cppcheck-suppress noExplicitConstructor
    result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <typename F>
    // cppcheck-suppress noExplicitConstructor
    result(failure<F> error) : state_(std::in_place_index<1>, std::move(error.error)) {}

    [[nodiscard]] bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    [[nodiscard]] T& value() { return *std::get_if<0>(&state_); }
    [[nodiscard]] const T& value() const { return *std::get_if<0>(&state_); }
    [[nodiscard]] E& error() { return *std::get_if<1>(&state_); }
    [[nodiscard]] const E& error() const { return *std::get_if<1>(&state_); }

private:
    std::variant<T, E> state_;
};

/// A step that yields nothing but may fail.
template <typename E>
class [[nodiscard]] result<void, E> {
public:
    result() = default;
    template <typename F>
    // cppcheck-suppress noExplicitConstructor
    result(failure<F> error) : error_(std::in_place_index<1>, std::move(error.error)) {}

    [[nodiscard]] bool has_value() const { return error_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    [[nodiscard]] E& error() { return *std::get_if<1>(&error_); }
    [[nodiscard]] const E& error() const { return *std::get_if<1>(&error_); }

private:
    std::variant<std::monostate, E> error_;
};

}  // namespace kestrawn
