// Reference counting for the engine's shared resources (fonts, particle descriptions and running
// effects, tracks, track targets, hit masks). Main thread only: the count is a plain integer.
#pragma once

#include <utility>

class znRef {
public:
    znRef() = default;
    // A copy is a new object: it starts without keepers of its own.
    znRef(const znRef&) : m_RefCount(0) {}
    znRef& operator=(const znRef&) { return *this; }
    virtual ~znRef() = default;

    void AddRef() { ++m_RefCount; }
    // Deletes the object when the count falls to 0 or below, so an object that was never added
    // goes at its first Release. Touch nothing after a Release that may have been the last.
    void Release()
    {
        if (--m_RefCount <= 0) delete this;
    }
    int RefCount() const { return m_RefCount; }

private:
    int m_RefCount = 0;
};

// Keeps one reference while it holds a pointer. Copies add a reference of their own, so two
// holders never release the same one.
template <class T> class znRefPtr {
public:
    znRefPtr() = default;
    znRefPtr(T* object) : m_Object(object)
    {
        if (m_Object) m_Object->AddRef();
    }
    znRefPtr(const znRefPtr& other) : znRefPtr(other.m_Object) {}
    znRefPtr(znRefPtr&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    ~znRefPtr()
    {
        if (m_Object) m_Object->Release();
    }

    znRefPtr& operator=(const znRefPtr& other)
    {
        Reset(other.m_Object);
        return *this;
    }
    znRefPtr& operator=(znRefPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_Object, std::exchange(other.m_Object, nullptr));
            if (old) old->Release();
        }
        return *this;
    }

    // Adds the new reference before releasing the old one, so resetting to the object already
    // held keeps it alive.
    void Reset(T* object = nullptr)
    {
        if (object) object->AddRef();
        T* old = std::exchange(m_Object, object);
        if (old) old->Release();
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

private:
    T* m_Object = nullptr;
};
