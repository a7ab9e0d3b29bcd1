/*
 * Hands the caller a new LocalStore of its own as IStore.
 */
#include "platform/store/local/local_store.h"
#include "platform/store/store.h"

std::unique_ptr<IStore> CreateStore() { return std::make_unique<LocalStore>(); }
