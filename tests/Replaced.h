#pragma once
// A process-wide hook or value replaced for one test case: the value it
// held (the program's default, or what another case installed) comes back
// when the object goes, so no later case of the program, nor a repeat of
// this one, finds the case's own.
#include <type_traits>
#include <utility>

template <class T> class TReplaced {
public:
    TReplaced(T& target, std::type_identity_t<T> value) : FTarget(target), FWas(std::exchange(target, std::move(value)))
    {
    }
    ~TReplaced() { FTarget = std::move(FWas); }
    TReplaced(const TReplaced&) = delete;
    TReplaced& operator=(const TReplaced&) = delete;

private:
    T& FTarget;
    T FWas;
};
