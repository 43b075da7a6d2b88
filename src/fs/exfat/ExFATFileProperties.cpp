// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/exfat/ExFATFileProperties.h"

namespace korvix {

// A folder's size and valid data length are stored as 0, whatever its Stream Extension holds; its
// first cluster is kept.
CExFATFileProperties::CExFATFileProperties(const ExFATEntrySet& set, bool deleted)
    : CStoredFileProperties(set.name, set.attributes, deleted ? kStateDeleted : 0),
      m_firstCluster(set.firstCluster),
      m_validDataLength(set.IsDirectory() ? 0 : set.validDataLength) {
    m_size = set.IsDirectory() ? 0 : set.dataLength;
    m_creationTime = set.creationTime;
    m_modificationTime = set.modificationTime;
    m_accessTime = set.accessTime;
}

// The root carries no first cluster, times or size.
CExFATFileProperties::CExFATFileProperties(std::u16string name)
    : CStoredFileProperties(std::move(name), kAttrDirectory, 0) {}

}  // namespace korvix
