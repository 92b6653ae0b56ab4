import { useMemo, useState } from "react";
import { GripVertical, Plus, Trash2, X } from "lucide-react";
import {
  Button,
  Checkbox,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  RichTextEditor,
  Tabs,
  TabsList,
  TabsTrigger,
  Textarea,
  toast,
  useNewId,
  useOnce,
  useStoredForm,
} from "../../kit";
import { api } from "../../sync";
import { createLogger, messageOf } from "../../data/logger";
import { insertRow, updateRowConfirmed } from "../data";
import {
  CATEGORIES,
  QUESTION_TYPES,
  capitalise,
  nextTemplateVersion,
  parseList,
  type Category,
  type Question,
  type Row,
} from "../model";

const logger = createLogger("advance");

interface Form {
  title: string;
  description: string;
  email_body: string;
  email_signoff: string;
  questions: Question[];
  attachments: { name: string; url: string; size?: number }[];
  attach_rider: boolean;
  rider_id: string | null;
}

const formOf = (t: Row | undefined): Form => ({
  title: String(t?.title ?? ""),
  description: String(t?.description ?? ""),
  email_body: String(t?.email_body ?? ""),
  email_signoff: String(t?.email_signoff ?? ""),
  questions: parseList<Question>(t?.questions_json),
  attachments: parseList(t?.template_attachments),
  attach_rider: t?.attach_rider === true,
  rider_id: (t?.rider_id as string | null) ?? null,
});

/** "Edit Forms": one template per standard category. */
export function TemplateEditor({
  open,
  onOpenChange,
  tourId,
  templates,
  riderPacks,
  onSaved,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  tourId: string;
  templates: Row[];
  riderPacks: Row[];
  onSaved: () => void;
}) {
  const [category, setCategory] = useState<Category>("general");
  const stored = templates.find((t) => t.name === category);
  const fresh = useMemo(() => formOf(stored), [stored]);
  const [form, patch] = useStoredForm(open, category, fresh);
  const [dragged, setDragged] = useState<number | null>(null);

  const setQuestion = (i: number, p: Partial<Question>) =>
    patch({
      questions: form.questions.map((q, j) => (j === i ? { ...q, ...p } : q)),
    });

  const uploadFiles = async (files: File[]) => {
    const added = [...form.attachments];
    for (const file of files) {
      const path = `advance-attachments/${tourId}/${Date.now()}_${file.name}`;
      const { error } = await api.storage.upload("attachments", path, file, {
        contentType: file.type || undefined,
      });
      if (error) {
        logger.error("[TemplateEditor] upload failed:", error.message);
        break;
      }
      added.push({
        name: file.name,
        url: api.storage.publicUrl("attachments", path),
        size: file.size,
      });
    }
    patch({ attachments: added });
  };

  const newTemplate = useNewId();
  const saving = useOnce(async () => {
    const row = {
      tour_id: tourId,
      name: category,
      title: form.title || `${capitalise(category)} Advance`,
      description: form.description,
      email_body: form.email_body,
      email_signoff: form.email_signoff,
      questions_json: JSON.stringify(form.questions),
      template_attachments: JSON.stringify(form.attachments),
      version: nextTemplateVersion(stored),
      is_active: true,
      attach_rider: form.attach_rider,
      rider_id: form.attach_rider ? form.rider_id : null,
      updated_at: new Date().toISOString(),
    };
    try {
      if (stored)
        await updateRowConfirmed("advance_form_templates", stored.id, row);
      else
        await insertRow("advance_form_templates", {
          ...row,
          id: newTemplate.id,
          created_at: row.updated_at,
        });
      newTemplate.next();
      onSaved();
      onOpenChange(false);
    } catch (e) {
      logger.error("[TemplateEditor] save failed:", e);
      toast({
        title: "Could not save template",
        description: messageOf(e),
        variant: "destructive",
      });
    }
  });

  const move = (from: number, to: number) => {
    const list = [...form.questions];
    const [q] = list.splice(from, 1);
    list.splice(to, 0, q);
    patch({ questions: list });
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[90vh] max-w-3xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>Edit Advance Form Templates</DialogTitle>
        </DialogHeader>
        <Tabs
          value={category}
          onValueChange={(v) => setCategory(v as Category)}
        >
          <TabsList>
            {CATEGORIES.map((c) => (
              <TabsTrigger key={c} value={c}>
                {capitalise(c)}
              </TabsTrigger>
            ))}
          </TabsList>
        </Tabs>
        <div className="space-y-4">
          <div>
            <Label htmlFor="tpl-title">Form Title</Label>
            <Input
              id="tpl-title"
              placeholder="e.g., General Advance Information"
              value={form.title}
              onChange={(e) => patch({ title: e.target.value })}
            />
          </div>
          <div>
            <Label htmlFor="tpl-description">Description</Label>
            <Textarea
              id="tpl-description"
              placeholder="Brief description of what this form collects..."
              value={form.description}
              onChange={(e) => patch({ description: e.target.value })}
            />
          </div>
          <div>
            <Label>Email Body</Label>
            <RichTextEditor
              value={form.email_body}
              onChange={(v) => patch({ email_body: v })}
              placeholder="Hi, Please complete the following advance form for your upcoming show…"
              advanced
            />
            <p className="text-xs text-muted-foreground">
              Formatting (bold, italic, links, lists) carries through to the
              advance email.
            </p>
          </div>
          <div>
            <Label>Email Sign-off</Label>
            <RichTextEditor
              value={form.email_signoff}
              onChange={(v) => patch({ email_signoff: v })}
              placeholder="Thanks, The Quelvar Suite Team"
              advanced
            />
            <p className="text-xs text-muted-foreground">
              This will appear at the end of advance emails for this category.
            </p>
          </div>
          <TemplateAttachments
            form={form}
            patch={patch}
            riderPacks={riderPacks}
            onUpload={(files) => void uploadFiles(files)}
          />
          <div className="space-y-2">
            <div className="flex items-center justify-between">
              <div className="font-semibold">Questions</div>
              <Button
                size="sm"
                variant="outline"
                onClick={() =>
                  patch({
                    questions: [
                      ...form.questions,
                      {
                        id: `q_${Date.now()}`,
                        label: "New Question",
                        type: "text",
                        required: false,
                      },
                    ],
                  })
                }
              >
                <Plus className="mr-1 h-4 w-4" /> Add Question
              </Button>
            </div>
            {form.questions.length === 0 && (
              <p className="text-sm text-muted-foreground">
                No questions yet. Click "Add Question" to start.
              </p>
            )}
            {form.questions.map((q, i) => (
              <div
                key={q.id}
                className="flex items-center gap-2"
                onDragOver={(e) => e.preventDefault()}
                onDrop={() => {
                  if (dragged !== null && dragged !== i) move(dragged, i);
                  setDragged(null);
                }}
              >
                <span
                  draggable
                  onDragStart={() => setDragged(i)}
                  className="cursor-grab"
                  aria-label="Drag to reorder"
                >
                  <GripVertical className="h-4 w-4" />
                </span>
                <Input
                  aria-label="Question text"
                  placeholder="Question text"
                  value={q.label}
                  onChange={(e) => setQuestion(i, { label: e.target.value })}
                />
                <select
                  aria-label="Question type"
                  className="rounded border bg-transparent px-2 py-1"
                  value={q.type}
                  onChange={(e) => setQuestion(i, { type: e.target.value })}
                >
                  {QUESTION_TYPES.map(([v, label]) => (
                    <option key={v} value={v}>
                      {label}
                    </option>
                  ))}
                </select>
                <label className="flex items-center gap-1 text-sm">
                  <Checkbox
                    checked={q.required}
                    onCheckedChange={(v) =>
                      setQuestion(i, { required: v === true })
                    }
                  />
                  Required
                </label>
                <button
                  type="button"
                  aria-label="Delete question"
                  onClick={() =>
                    patch({
                      questions: form.questions.filter((_, j) => j !== i),
                    })
                  }
                >
                  <Trash2 className="h-4 w-4" />
                </button>
              </div>
            ))}
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={saving.busy} onClick={() => saving.run()}>
            Save Template
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

/** The template's attachments: the tour rider to attach, and uploaded files. */
function TemplateAttachments({
  form,
  patch,
  riderPacks,
  onUpload,
}: {
  form: Form;
  patch: (p: Partial<Form>) => void;
  riderPacks: Row[];
  onUpload: (files: File[]) => void;
}) {
  return (
    <div className="space-y-2">
      <div className="font-semibold">Attachments</div>
      <label className="flex items-center gap-2">
        <Checkbox
          checked={form.attach_rider}
          onCheckedChange={(v) => patch({ attach_rider: v === true })}
        />
        Attach Tour Rider
      </label>
      {form.attach_rider &&
        (riderPacks.length === 0 ? (
          <p className="text-sm">
            No riders found for this artist. Create a rider in the Riders module
            first.
          </p>
        ) : (
          <>
            <select
              aria-label="Rider"
              className="w-full rounded border bg-transparent px-2 py-1"
              value={form.rider_id ?? ""}
              onChange={(e) => patch({ rider_id: e.target.value || null })}
            >
              <option value="">Select rider to attach</option>
              {riderPacks.map((p) => (
                <option key={p.id} value={p.id}>
                  {`${String(p.title || "Untitled Rider")} (${p.tour_id ? "Tour" : "Default"})`}
                </option>
              ))}
            </select>
            <p className="text-xs text-muted-foreground">
              A PDF version of the rider will be automatically generated and
              attached to the advance email.
            </p>
          </>
        ))}
      <label className="block">
        <span className="text-sm font-medium">Upload Files</span>
        <input
          type="file"
          multiple
          className="block text-sm"
          onChange={(e) => {
            const files = Array.from(e.target.files ?? []);
            e.target.value = "";
            onUpload(files);
          }}
        />
        <span className="text-xs text-muted-foreground">
          PDFs, images, documents
        </span>
      </label>
      <ul>
        {form.attachments.map((a, i) => (
          <li key={`${a.url}-${i}`} className="flex items-center gap-2 text-sm">
            {a.name}
            <button
              type="button"
              aria-label={`Remove ${a.name}`}
              onClick={() =>
                patch({
                  attachments: form.attachments.filter((_, j) => j !== i),
                })
              }
            >
              <X className="h-3 w-3" />
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
