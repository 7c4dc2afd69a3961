// Action handles and their trees: creation, linking, use by handle and writing at close.
#include <functional>
#include <unordered_set>

#include "annot_state.h"
#include "doors.h"

namespace {

// The first standing of `handle` in a tree, in the order the tree is written: the nodes
// leading to it and the index of each in its parent's children. A subtree searched once is
// not searched again where it stands a second time.
struct TreePath {
  std::vector<ActionNode*> nodes;
  std::vector<size_t> indices;  // indices[k] is nodes[k + 1]'s place among nodes[k]'s children
};

TreePath pathTo(ActionNode* root, uint32_t handle) {
  if (root->record->handle == handle) return TreePath{{root}, {}};
  std::unordered_set<const ActionNode*> searched;
  std::vector<std::pair<ActionNode*, size_t>> stack{{root, 0}};
  while (!stack.empty()) {
    ActionNode* n = stack.back().first;
    const size_t i = stack.back().second;
    if (i == n->children.size()) {
      searched.insert(n);
      stack.pop_back();
      continue;
    }
    ++stack.back().second;
    ActionNode* c = n->children[i].get();
    if (searched.count(c)) continue;
    if (c->record->handle == handle) {
      TreePath p;
      for (const auto& [node, next] : stack) {
        p.nodes.push_back(node);
        p.indices.push_back(next - 1);
      }
      p.nodes.push_back(c);
      return p;
    }
    stack.push_back({c, 0});
  }
  return {};
}

// Trees copied into themselves double at each link; past this many nodes a link is refused.
constexpr uint64_t kMaxActionNodes = 1u << 20;

template <class Rec, class F>
PL_ERROR create(C_Pdf* pdf, bool present, int detail, uint32_t& handle, F&& build) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> int32_t {
    if (!present) return p.fail(kErrEmptyPointer, 52, detail);
    Rec r;
    build(p, r);
    handle = p.annots().actions.addAction(PF_ActionRecord(std::move(r)));
    return 0;
  });
}

std::vector<UnicodeString> names(const char16_t* const* list, int32_t count) {
  std::vector<UnicodeString> out;
  if (!list) return out;
  for (int32_t i = 0; i < count; ++i) out.push_back(pdfw_fromWide(list[i]));
  return out;
}

}  // namespace

uint32_t ActionManager::addAction(PF_ActionRecord action) {
  const uint32_t h = ++last_;
  auto record = std::make_shared<ActionRecord>();
  record->handle = h;
  record->action = std::move(action);
  auto root = std::make_shared<ActionNode>();
  root->record = std::move(record);
  trees_[h] = Tree{std::move(root), false};
  return h;
}

int32_t ActionManager::linkAction(C_Pdf& pdf, uint32_t root, uint32_t parent, uint32_t child) {
  auto r = trees_.find(root);
  if (r == trees_.end()) return pdf.fail(3221, 85);
  auto c = trees_.find(child);
  if (c == trees_.end()) return pdf.fail(3220, 84, 1);
  // The child's tree as it is now, so a tree linked into itself takes what it was before.
  std::shared_ptr<ActionNode> from = c->second.root;
  if (!from || from->record->handle != child) return pdf.fail(3220, 84, 2);
  const uint64_t add = from->size;
  if (add > kMaxActionNodes || nodes_ + add > kMaxActionNodes) return pdf.fail(3220, 84, 3);
  nodes_ += add;
  TreePath path = pathTo(r->second.root.get(), parent);
  if (path.nodes.empty()) path = TreePath{{r->second.root.get()}, {}};
  // The nodes on the way may stand elsewhere too: they are cloned, the rest stays shared.
  std::vector<std::shared_ptr<ActionNode>> clones;
  for (ActionNode* n : path.nodes) {
    clones.push_back(std::make_shared<ActionNode>(*n));
    clones.back()->ref = ObjRef{};
    clones.back()->size += add;
  }
  for (size_t k = 0; k + 1 < clones.size(); ++k) clones[k]->children[path.indices[k]] = clones[k + 1];
  clones.back()->children.push_back(std::move(from));
  // The number handed out for this tree's root goes with the new root.
  clones.front()->ref = r->second.root->ref;
  r->second.root->ref = ObjRef{};
  r->second.root = clones.front();
  return 0;
}

int32_t ActionManager::markUsed(C_Pdf& pdf, uint32_t handle) {
  auto t = trees_.find(handle);
  if (t == trees_.end()) return pdf.fail(3222, 83);
  t->second.used = true;
  return 0;
}

int32_t ActionManager::rootReference(C_Pdf& pdf, uint32_t handle, ObjRef* out) {
  auto t = trees_.find(handle);
  if (t == trees_.end() || !t->second.root) {
    const char* what = t == trees_.end() ? "Action Tree not exist. root handle= "
                                         : " Action Tree is empty. root handle= ";
    pdf.assignErrorMessage(UnicodeString::fromUTF8(std::string(what) + " error value: " +
                                                   std::to_string(handle)));
    pdf.errorCode = 3223;
    return 3223;
  }
  ActionNode& n = *t->second.root;
  if (n.ref.number == 0) n.ref = ObjRef{pdf.newObjectNumber(), 0};
  *out = n.ref;
  return 0;
}

// Each used tree in handle order, its nodes before their children; a node standing in several
// places is one object that every parent names.
int32_t ActionManager::writeAll(C_Pdf& pdf) {
  std::unordered_set<const ActionNode*> written;
  auto write = [&](ActionNode& n) -> int32_t {
    std::vector<ObjRef> next;
    for (auto& child : n.children) {
      if (child->ref.number == 0) child->ref = ObjRef{pdf.newObjectNumber(), 0};
      next.push_back(child->ref);
    }
    if (n.ref.number == 0) n.ref = ObjRef{pdf.newObjectNumber(), 0};
    return pdfw_writeActionObject(pdf, n.ref.number, n.record->action, next);
  };
  for (auto& [handle, tree] : trees_) {
    if (!tree.used || !written.insert(tree.root.get()).second) continue;
    if (int32_t e = write(*tree.root)) return e;
    std::vector<std::pair<ActionNode*, size_t>> stack{{tree.root.get(), 0}};
    while (!stack.empty()) {
      ActionNode* n = stack.back().first;
      const size_t i = stack.back().second;
      if (i == n->children.size()) {
        stack.pop_back();
        continue;
      }
      ++stack.back().second;
      ActionNode* c = n->children[i].get();
      if (!written.insert(c).second) continue;
      if (int32_t e = write(*c)) return e;
      stack.push_back({c, 0});
    }
  }
  return 0;
}

int32_t pdfw_writeActions(C_Pdf& pdf) {
  if (!pdf.annotState) return 0;
  return pdf.annots().actions.writeAll(pdf);
}

int32_t pdfw_actionReference(C_Pdf& pdf, uint32_t handle, ObjRef* out) {
  return pdf.annots().actions.rootReference(pdf, handle, out);
}

int32_t pdfw_useActionHandle(C_Pdf& pdf, uint32_t handle) {
  return pdf.annots().actions.markUsed(pdf, handle);
}

extern "C" {

PL_ERROR pl_Action_CreateUri(C_Pdf* pdf, const PL_ActionUriTD& in, uint32_t& handle) {
  return create<PF_ActionUriTD>(pdf, in.uri, 1, handle, [&](C_Pdf&, PF_ActionUriTD& r) {
    r.uri = pdfw_fromWide(in.uri);
    r.isMap = in.isMap;
  });
}

PL_ERROR pl_Action_CreateGoto(C_Pdf* pdf, const PL_ActionGotoTD& in, uint32_t& handle) {
  return create<PF_ActionGotoTD>(pdf, true, 0, handle, [&](C_Pdf& p, PF_ActionGotoTD& r) {
    r.destName = pdfw_fromWide(in.name);
    if (!in.name) p.setDestination(r.dest, in.dest, false);
  });
}

PL_ERROR pl_Action_CreateGotoR(C_Pdf* pdf, const PL_ActionGotoRTD& in, uint32_t& handle) {
  return create<PF_ActionGotoRTD>(pdf, in.file, 2, handle, [&](C_Pdf& p, PF_ActionGotoRTD& r) {
    r.file = pdfw_fromWide(in.file);
    r.destName = pdfw_fromWide(in.name);
    if (!in.name) p.setDestination(r.dest, in.dest, true);
    r.newWindow = in.newWindow;
  });
}

PL_ERROR pl_Action_CreateNamed(C_Pdf* pdf, const PL_ActionNamedTD& in, uint32_t& handle) {
  return create<PF_ActionNamedTD>(pdf, in.name, 3, handle, [&](C_Pdf&, PF_ActionNamedTD& r) {
    r.name = pdfw_fromWide(in.name);
  });
}

PL_ERROR pl_Action_CreateJavaScript(C_Pdf* pdf, const PL_ActionJspTD& in, uint32_t& handle) {
  return create<PF_ActionJspTD>(pdf, in.script, 4, handle, [&](C_Pdf&, PF_ActionJspTD& r) {
    r.script = pdfw_fromWide(in.script);
  });
}

PL_ERROR pl_Action_CreateImpData(C_Pdf* pdf, const PL_ActionImpDataTD& in, uint32_t& handle) {
  return create<PF_ActionImpDataTD>(pdf, in.file, 5, handle,
                                    [&](C_Pdf&, PF_ActionImpDataTD& r) {
                                      r.file = pdfw_fromWide(in.file);
                                    });
}

PL_ERROR pl_Action_CreateSound(C_Pdf* pdf, const tag_PL_ActionSoundTD& in, uint32_t& handle) {
  return create<PF_ActionSoundTD>(pdf, in.sound, 6, handle, [&](C_Pdf&, PF_ActionSoundTD& r) {
    r.sound = pdfw_fromWide(in.sound);
    r.volume = in.volume;
    r.synchronous = in.synchronous;
    r.repeat = in.repeat;
    r.mix = in.mix;
  });
}

PL_ERROR pl_Action_CreateMovie(C_Pdf* pdf, const tag_PL_ActionMovieTD& in, uint32_t& handle) {
  return create<PF_ActionMovieTD>(pdf, in.title, 7, handle, [&](C_Pdf&, PF_ActionMovieTD& r) {
    r.title = pdfw_fromWide(in.title);
    r.operation = static_cast<int32_t>(in.operation);
  });
}

PL_ERROR pl_Action_CreateLaunch(C_Pdf* pdf, const PL_ActionLaunchTD& in, uint32_t& handle) {
  return create<PF_ActionLaunchTD>(pdf, in.file, 8, handle, [&](C_Pdf&, PF_ActionLaunchTD& r) {
    r.file = pdfw_fromWide(in.file);
  });
}

PL_ERROR pl_Action_CreateSHField(C_Pdf* pdf, const PL_ActionSHFieldTD& in, uint32_t& handle) {
  return create<PF_ActionSHFieldTD>(pdf, in.field, 9, handle,
                                    [&](C_Pdf&, PF_ActionSHFieldTD& r) {
                                      r.field = pdfw_fromWide(in.field);
                                      r.hide = in.hide;
                                    });
}

PL_ERROR pl_Action_CreateSubmitForm(C_Pdf* pdf, const PL_ActionSubmitFormTD& in,
                                    uint32_t& handle) {
  return create<PF_ActionSubmitFormTD>(pdf, in.url || in.fieldCount != 0, 10, handle,
                                       [&](C_Pdf&, PF_ActionSubmitFormTD& r) {
                                         r.url = pdfw_fromWide(in.url);
                                         r.fields = names(in.fields, in.fieldCount);
                                         r.flags = static_cast<int32_t>(in.flags);
                                       });
}

PL_ERROR pl_Action_CreateResetForm(C_Pdf* pdf, const PL_ActionResetFormTD& in,
                                   uint32_t& handle) {
  return create<PF_ActionResetFormTD>(pdf, in.fieldCount != 0, 11, handle,
                                      [&](C_Pdf&, PF_ActionResetFormTD& r) {
                                        r.fields = names(in.fields, in.fieldCount);
                                        r.flags = static_cast<int32_t>(in.flags);
                                      });
}

PL_ERROR pl_Action_CreateThread(C_Pdf* pdf, const PL_ActionThreadTD& in, uint32_t& handle) {
  return create<PF_ActionThreadTD>(pdf, in.file, 12, handle, [&](C_Pdf&, PF_ActionThreadTD& r) {
    r.file = pdfw_fromWide(in.file);
    r.thread = static_cast<int32_t>(in.thread);
    r.bead = static_cast<int32_t>(in.bead);
  });
}

PL_ERROR pl_Action_AddAction(C_Pdf* pdf, uint32_t root, uint32_t parent, uint32_t child) {
  return pdfw_door(pdf, [&](C_Pdf& p) {
    return p.annots().actions.linkAction(p, root, parent, child);
  });
}

PL_ERROR pl_PutOpenActionByHandle(C_Pdf* pdf, uint32_t handle) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> int32_t {
    AnnotState& st = p.annots();
    if (!st.actions.has(handle)) {
      ObjRef unused;
      return st.actions.rootReference(p, handle, &unused);
    }
    if (int32_t e = st.actions.markUsed(p, handle)) return e;
    st.openActionHandle = handle;
    return 0;
  });
}

}  // extern "C"
