#pragma once

#include <QPointer>
#include <functional>

class TFormPlacement;

// The registration of a component (a grid) with a settings store. During
// its save pass, after saving its own values, the store calls onSave of
// every registered link; during its restore pass, onLoad. Inside these
// calls TFormPlacement::settings() is the pass's open settings object.
//
// A link is registered with at most one store: setting another store moves
// it, null removes it. A store that is destroyed drops its links, which then
// report a null store. The link does not own the store.
class StorageLink
{
public:
    StorageLink() = default;
    ~StorageLink();
    StorageLink(const StorageLink&) = delete;
    StorageLink& operator=(const StorageLink&) = delete;

    TFormPlacement* storage() const;
    void setStorage(TFormPlacement* storage);

    std::function<void()> onSave;
    std::function<void()> onLoad;

private:
    friend class TFormPlacement;
    QPointer<TFormPlacement> m_storage;
};
