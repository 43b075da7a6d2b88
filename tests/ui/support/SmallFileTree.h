// SPDX-License-Identifier: GPL-3.0-or-later
// A small file tree in memory for the list tests, freed with the object:
//   Root (file-system node)
//     Docs/          Old/a.txt (100)  b.TXT (50)
//     Empty/
//     big.bin (1000)  small.bin (10)  crypt.dat (20, compressed + encrypted)
#pragma once

#include <string_view>

#include "fs/tree/MyFileProperties.h"
#include "fs/tree/TreeOps.h"

namespace korvix::test {

// Owns the whole tree, which the constructor builds under a root from CreateRootNode and the
// destructor releases with FreeTree. Copying is deleted so that two objects never free the same
// tree.
class SmallFileTree {
public:
    SmallFileTree() {
        root = CreateRootNode();
        docs = Add(root, u"Docs", kAttrDirectory, 0);
        old = Add(docs, u"Old", kAttrDirectory, 0);
        a = Add(old, u"a.txt", 0, 100);
        b = Add(docs, u"b.TXT", 0, 50);
        empty = Add(root, u"Empty", kAttrDirectory, 0);
        big = Add(root, u"big.bin", 0, 1000);
        small = Add(root, u"small.bin", 0, 10);
        crypt = Add(root, u"crypt.dat", kAttrCompressed | kAttrEncrypted, 20);
        // This runs after the last Add so that it sees every node of the tree.
        root->RecountSelection();
    }
    ~SmallFileTree() { FreeTree(root); }
    SmallFileTree(const SmallFileTree&) = delete;
    SmallFileTree& operator=(const SmallFileTree&) = delete;

    // Add creates a node with properties holding the given name, attributes and size, then appends
    // it under parent and returns it so that deeper levels can be added below.
    static CFileNode* Add(CFileNode* parent, std::u16string_view name, uint16_t attributes, uint64_t size) {
        auto* node = new CFileNode;
        auto* properties = new CMyFileProperties(name, attributes);
        properties->SetSize(size);
        node->SetProperties(properties);
        parent->AppendChild(node);
        return node;
    }
    // Props casts without a check, so it only fits nodes made by Add, whose properties are
    // CMyFileProperties.
    static CMyFileProperties* Props(CFileNode* node) { return static_cast<CMyFileProperties*>(node->GetProperties()); }

    CFileSystemNode* root;
    // These point into the tree and stay valid until the destructor frees it.
    CFileNode *docs, *old, *a, *b, *empty, *big, *small, *crypt;
};

}  // namespace korvix::test
