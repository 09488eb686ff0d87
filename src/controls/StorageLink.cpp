#include "controls/StorageLink.h"

#include "controls/FormPlacement.h"

StorageLink::~StorageLink()
{
    setStorage(nullptr);
}

TFormPlacement* StorageLink::storage() const
{
    return m_storage;
}

void StorageLink::setStorage(TFormPlacement* storage)
{
    if (storage == m_storage)
        return;
    if (m_storage)
        m_storage->removeLink(this);
    m_storage = storage;
    if (m_storage)
        m_storage->addLink(this);
}
