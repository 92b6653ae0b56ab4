import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  SelectField,
  TextField,
} from "../../kit";
import { api } from "../../sync";
import {
  BUDGET_PARENT_TABS,
  categoryKeyTaken,
  deriveCategoryKey,
} from "../../money";

/** Adds a tour's own budget category under one of the three cost tabs. */
export function CustomCategoryDialog({
  open,
  onOpenChange,
  tourId,
  existing,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  tourId: string;
  existing: readonly { key?: string | null }[];
}) {
  const qc = useQueryClient();
  const [name, setName] = useState("");
  const [parent, setParent] = useState("other");
  const add = async () => {
    const key = deriveCategoryKey(name);
    if (!name.trim() || !key) return;
    if (categoryKeyTaken(key, existing)) {
      window.alert("A category with this name already exists");
      return;
    }
    await api.entities.CustomBudgetCategory.create({
      tour_id: tourId,
      key,
      label: name.trim(),
      parent_tab: parent,
    });
    void qc.invalidateQueries({
      queryKey: ["customBudgetCategories", tourId],
    });
    setName("");
    setParent("other");
    onOpenChange(false);
  };
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Add Custom Budget Category</DialogTitle>
        </DialogHeader>
        <TextField
          id="custom-category-name"
          label="Category Name *"
          placeholder="e.g., Marketing, Equipment Rental"
          value={name}
          onValue={setName}
        />
        <SelectField
          id="custom-category-parent"
          label="Parent Category *"
          value={parent}
          onValue={setParent}
          options={BUDGET_PARENT_TABS.map((t) => ({
            value: t.key,
            label: t.label,
          }))}
        />
        <p className="text-xs text-muted-foreground">
          This determines which tab the category appears under
        </p>
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={!name.trim()} onClick={() => add()}>
            Add Category
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
