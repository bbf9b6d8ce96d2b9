#pragma once

// Owners for what Windows hands out: each closes what it holds, moves, and never copies. Header
// only, so that Dravext uses the same owners without linking Dravik's window layer.
#include <windows.h>
#include <objbase.h>

#include <utility>

namespace base {

template <class Traits> class Scoped {
public:
    using Type = typename Traits::Type;

    Scoped() = default;
    explicit Scoped(Type value) : value_(value) {}
    ~Scoped() { Close(); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    Scoped(Scoped&& other) noexcept : value_(other.Detach()) {}
    Scoped& operator=(Scoped&& other) noexcept {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }

    Type Get() const { return value_; }
    bool Valid() const { return Traits::Valid(value_); }
    explicit operator bool() const { return Valid(); }
    // Closes what is held and gives the address for an API that writes a new value.
    Type* Put() {
        Close();
        return &value_;
    }
    void Reset(Type value = Traits::Empty()) {
        if (value == value_)
            return;
        Close();
        value_ = value;
    }
    // Gives up ownership without closing.
    Type Detach() { return std::exchange(value_, Traits::Empty()); }

private:
    void Close() {
        if (Traits::Valid(value_))
            Traits::Close(value_);
        value_ = Traits::Empty();
    }
    Type value_ = Traits::Empty();
};

// Kernel objects; both null and INVALID_HANDLE_VALUE count as nothing held, since the APIs
// disagree on which one means failure.
struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static bool Valid(Type value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void Close(Type value) { CloseHandle(value); }
};
struct FindHandleTraits {
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static bool Valid(Type value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void Close(Type value) { FindClose(value); }
};
// Handles whose "nothing" is null, closed by one function.
template <class Handle, auto CloseFunction> struct NullEmptyTraits {
    using Type = Handle;
    static Type Empty() { return nullptr; }
    static bool Valid(Type value) { return value != nullptr; }
    static void Close(Type value) { CloseFunction(value); }
};
using RegistryKeyTraits = NullEmptyTraits<HKEY, &RegCloseKey>;
template <class Object> using GdiObjectTraits = NullEmptyTraits<Object, &DeleteObject>;
using ModuleTraits = NullEmptyTraits<HMODULE, &FreeLibrary>;
using MenuTraits = NullEmptyTraits<HMENU, &DestroyMenu>;
using AcceleratorTraits = NullEmptyTraits<HACCEL, &DestroyAcceleratorTable>;
using IconTraits = NullEmptyTraits<HICON, &DestroyIcon>;
using CoTaskMemoryTraits = NullEmptyTraits<void*, &CoTaskMemFree>;
using LocalMemoryTraits = NullEmptyTraits<HLOCAL, &LocalFree>;

using ScopedHandle = Scoped<KernelHandleTraits>;
using ScopedFind = Scoped<FindHandleTraits>;
using ScopedKey = Scoped<RegistryKeyTraits>;
using ScopedFont = Scoped<GdiObjectTraits<HFONT>>;
using ScopedBitmap = Scoped<GdiObjectTraits<HBITMAP>>;
using ScopedBrush = Scoped<GdiObjectTraits<HBRUSH>>;
using ScopedPen = Scoped<GdiObjectTraits<HPEN>>;
using ScopedModule = Scoped<ModuleTraits>;
using ScopedMenu = Scoped<MenuTraits>;
using ScopedAccelerators = Scoped<AcceleratorTraits>;
using ScopedIcon = Scoped<IconTraits>;

// Memory the shell or COM allocated for us (item ID lists, strings).
template <class Pointer> class ScopedCoMemory {
public:
    ScopedCoMemory() = default;
    explicit ScopedCoMemory(Pointer value) : memory_(value) {}
    Pointer Get() const { return static_cast<Pointer>(memory_.Get()); }
    explicit operator bool() const { return memory_.Valid(); }
    Pointer* Put() {
        memory_.Reset();
        return reinterpret_cast<Pointer*>(memory_.Put());
    }
    void Reset(Pointer value = nullptr) { memory_.Reset(value); }

private:
    Scoped<CoTaskMemoryTraits> memory_;
};

// Memory the system allocated with LocalAlloc for us (FormatMessage text, argument lists, data
// protection output).
template <class Pointer> class ScopedLocalMemory {
public:
    ScopedLocalMemory() = default;
    explicit ScopedLocalMemory(Pointer value) : memory_(reinterpret_cast<HLOCAL>(value)) {}
    Pointer Get() const { return reinterpret_cast<Pointer>(memory_.Get()); }
    explicit operator bool() const { return memory_.Valid(); }
    Pointer* Put() { return reinterpret_cast<Pointer*>(memory_.Put()); }
    void Reset(Pointer value = nullptr) { memory_.Reset(reinterpret_cast<HLOCAL>(value)); }

private:
    Scoped<LocalMemoryTraits> memory_;
};

// A window's device context (the screen's for no window), released with the object.
class WindowDC {
public:
    explicit WindowDC(HWND window = nullptr) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC() {
        if (dc_)
            ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};
using ScreenDC = WindowDC;

// A memory device context, deleted with the object.
class MemoryDC {
public:
    explicit MemoryDC(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
    ~MemoryDC() {
        if (dc_)
            DeleteDC(dc_);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

// An object selected into a device context for the owner's lifetime.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (previous_)
            SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A COM interface pointer holding one reference.
template <class Interface> class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already holds.
    explicit ComPtr(Interface* pointer) : pointer_(pointer) {}
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
        if (pointer_)
            pointer_->AddRef();
    }
    ComPtr& operator=(const ComPtr& other) {
        if (this != &other) {
            if (other.pointer_)
                other.pointer_->AddRef();
            Reset(other.pointer_);
        }
        return *this;
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.pointer_, nullptr));
        return *this;
    }

    Interface* Get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    Interface** Put() {
        Reset();
        return &pointer_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    // Takes over a reference the caller already holds; drops the one held before.
    void Reset(Interface* pointer = nullptr) {
        Interface* previous = std::exchange(pointer_, pointer);
        if (previous)
            previous->Release();
    }
    Interface* Detach() { return std::exchange(pointer_, nullptr); }

private:
    Interface* pointer_ = nullptr;
};

// COM for this thread for the owner's lifetime; uninitialises only when its own start counted.
class ComInitializer {
public:
    explicit ComInitializer(DWORD model = COINIT_APARTMENTTHREADED) : result_(CoInitializeEx(nullptr, model)) {}
    ~ComInitializer() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComInitializer(const ComInitializer&) = delete;
    ComInitializer& operator=(const ComInitializer&) = delete;
    // False only when COM cannot be used on this thread (a different model counts as usable).
    bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

} // namespace base
