// Listener objects for the Steam library's answers, and holders that own themselves.
//
// A CCallback registers with the library when it is made and unregisters when it goes. A
// CCallResult is bound to one call handle at a time; the library runs it once with that call's
// answer, after which it is unbound (its owner may then destroy it inside the handler).
#pragma once
#include <cstdint>
#include <utility>

#include "Platform/MemoryManager.h"
#include "Steam/SteamApi.h"
#include "Steam/SteamLibrary.h"

template <class Owner, class Param>
class CCallback final : public CCallbackBase {
public:
    using Handler = void (Owner::*)(Param*);

    CCallback(Owner* owner, Handler handler) : m_owner(owner), m_handler(handler) {
        m_iCallback = Param::k_iCallback;
        SteamLib_RegisterCallback(this, Param::k_iCallback);
    }
    ~CCallback() { SteamLib_UnregisterCallback(this); }
    CCallback(const CCallback&) = delete;
    CCallback& operator=(const CCallback&) = delete;

    void Run(void* param) override { (m_owner->*m_handler)(static_cast<Param*>(param)); }
    void Run(void* param, bool, SteamAPICall_t) override { Run(param); }
    int32_t GetCallbackSizeBytes() override { return static_cast<int32_t>(sizeof(Param)); }

private:
    Owner* m_owner;
    Handler m_handler;
};

template <class Owner, class Param>
class CCallResult final : public CCallbackBase {
public:
    using Handler = void (Owner::*)(Param*, bool ioFailure);

    CCallResult() { m_iCallback = Param::k_iCallback; }
    ~CCallResult() { Cancel(); }
    CCallResult(const CCallResult&) = delete;
    CCallResult& operator=(const CCallResult&) = delete;

    // Binds to a call, unbinding the previous one first; a handle of 0 binds nothing.
    void Set(SteamAPICall_t call, Owner* owner, Handler handler) {
        Cancel();
        m_owner = owner;
        m_handler = handler;
        m_call = call;
        if (call != 0) SteamLib_RegisterCallResult(this, call);
    }
    bool IsActive() const { return m_call != 0; }
    void Cancel() {
        if (m_call != 0) SteamLib_UnregisterCallResult(this, m_call);
        m_call = 0;
    }

    void Run(void* param) override { Run(param, false, m_call); }
    // The handler is the last thing that runs: it may destroy this object.
    void Run(void* param, bool ioFailure, SteamAPICall_t call) override {
        if (call != m_call || m_call == 0) return;
        m_call = 0;
        (m_owner->*m_handler)(static_cast<Param*>(param), ioFailure);
    }
    int32_t GetCallbackSizeBytes() override { return static_cast<int32_t>(sizeof(Param)); }

private:
    Owner* m_owner = nullptr;
    Handler m_handler = nullptr;
    SteamAPICall_t m_call = 0;
};

// A holder made for one request that destroys itself once its answer is handled. Live holders
// are linked, so that the shutdown frees those whose answer never came (and unregisters them
// while the library is still there).
class SteamRequestHolder {
public:
    SteamRequestHolder();
    virtual ~SteamRequestHolder();
    SteamRequestHolder(const SteamRequestHolder&) = delete;
    SteamRequestHolder& operator=(const SteamRequestHolder&) = delete;

    // Destroys every live holder.
    static void DestroyAll();

    // Makes a holder on the memory manager; Destroy gives it back.
    template <class T, class... Args>
    static T* Make(Args&&... args);
    void Destroy();

private:
    SteamRequestHolder* m_previous = nullptr;
    SteamRequestHolder* m_next = nullptr;
};

template <class T, class... Args>
T* SteamRequestHolder::Make(Args&&... args) {
    return MM_New<T>(__FILE__, __LINE__, std::forward<Args>(args)...);
}
