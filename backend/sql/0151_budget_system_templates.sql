-- The five pre-built budget templates everyone may apply or duplicate. Their ids are fixed (the
-- page picks each one's icon by id); re-running the migration refreshes their content.

insert into public.budget_templates (id, name, description, currency, includes_vat,
                                     is_system_template, artist_id, template_data)
values
  ('a0000000-0000-0000-0000-000000000001', 'Standard Tour',
   'A general touring budget: crew, travel, hotels and production basics.', 'GBP', true, true, null,
   '{"categories": [
      {"key": "salaries", "label": "Salaries", "parent_tab": "salaries", "items": [
        {"description": "Tour Manager", "unit_cost": 0, "cost_type": "per_day", "applies_to": "both"},
        {"description": "Front of House Engineer", "unit_cost": 0, "cost_type": "per_day", "applies_to": "both"},
        {"description": "Backline Technician", "unit_cost": 0, "cost_type": "per_day", "applies_to": "both"}]},
      {"key": "per_diems", "label": "Per Diems", "parent_tab": "salaries", "items": [
        {"description": "Crew per diems", "unit_cost": 0, "cost_type": "per_person_per_day", "applies_to": "both"}]},
      {"key": "airfares_ground_transport", "label": "Airfares & Ground Transport", "parent_tab": "accommodation", "items": [
        {"description": "Flights", "unit_cost": 0, "cost_type": "per_person", "applies_to": "tour"},
        {"description": "Airport transfers", "unit_cost": 0, "cost_type": "per_transfer", "applies_to": "travel_only"}]},
      {"key": "production_expenses", "label": "Production Expenses", "parent_tab": "other", "items": [
        {"description": "Backline hire", "unit_cost": 0, "cost_type": "per_show", "applies_to": "show_only"},
        {"description": "Consumables", "unit_cost": 0, "cost_type": "fixed", "applies_to": "tour"}]},
      {"key": "misc_expenses", "label": "Misc Expenses", "parent_tab": "other", "items": [
        {"description": "Insurance", "unit_cost": 0, "cost_type": "fixed", "applies_to": "tour"},
        {"description": "Visas and work permits", "unit_cost": 0, "cost_type": "per_person", "applies_to": "tour"}]}]}'::jsonb),
  ('a0000000-0000-0000-0000-000000000002', 'Festival Run',
   'Fly-in festival dates with a small crew and hired production.', 'GBP', true, true, null,
   '{"categories": [
      {"key": "salaries", "label": "Salaries", "parent_tab": "salaries", "items": [
        {"description": "Tour Manager", "unit_cost": 0, "cost_type": "per_day", "applies_to": "both"},
        {"description": "Stage Manager", "unit_cost": 0, "cost_type": "per_show", "applies_to": "show_only"}]},
      {"key": "airfares_ground_transport", "label": "Airfares & Ground Transport", "parent_tab": "accommodation", "items": [
        {"description": "Flights", "unit_cost": 0, "cost_type": "per_person", "applies_to": "travel_only"},
        {"description": "Excess baggage", "unit_cost": 0, "cost_type": "per_transfer", "applies_to": "travel_only"},
        {"description": "Ground transport", "unit_cost": 0, "cost_type": "per_transfer", "applies_to": "show_only"}]},
      {"key": "production_expenses", "label": "Production Expenses", "parent_tab": "other", "items": [
        {"description": "Backline hire", "unit_cost": 0, "cost_type": "per_show", "applies_to": "show_only"}]},
      {"key": "misc_expenses", "label": "Misc Expenses", "parent_tab": "other", "items": [
        {"description": "Insurance", "unit_cost": 0, "cost_type": "fixed", "applies_to": "tour"}]}]}'::jsonb),
  ('a0000000-0000-0000-0000-000000000003', 'Club Tour',
   'A van-and-trailer club run with a lean crew.', 'GBP', true, true, null,
   '{"categories": [
      {"key": "salaries", "label": "Salaries", "parent_tab": "salaries", "items": [
        {"description": "Tour Manager", "unit_cost": 0, "cost_type": "per_day", "applies_to": "both"},
        {"description": "Sound Engineer", "unit_cost": 0, "cost_type": "per_day", "applies_to": "both"}]},
      {"key": "per_diems", "label": "Per Diems", "parent_tab": "salaries", "items": [
        {"description": "Band and crew per diems", "unit_cost": 0, "cost_type": "per_person_per_day", "applies_to": "both"}]},
      {"key": "accommodation", "label": "Accommodation", "parent_tab": "accommodation", "items": [
        {"description": "Hotel rooms", "unit_cost": 0, "cost_type": "per_room_per_night", "applies_to": "both"}]},
      {"key": "bus_expenses", "label": "Bus and Trucking Expenses", "parent_tab": "accommodation", "items": [
        {"description": "Van hire", "unit_cost": 0, "cost_type": "per_day", "applies_to": "both"},
        {"description": "Fuel", "unit_cost": 0, "cost_type": "variable", "applies_to": "travel_only"}]},
      {"key": "misc_expenses", "label": "Misc Expenses", "parent_tab": "other", "items": [
        {"description": "Merchandise float", "unit_cost": 0, "cost_type": "fixed", "applies_to": "tour"}]}]}'::jsonb),
  ('a0000000-0000-0000-0000-000000000004', 'Theatre Tour',
   'Seated venues with rehearsals and a production rig.', 'GBP', true, true, null,
   '{"categories": [
      {"key": "salaries", "label": "Salaries", "parent_tab": "salaries", "items": [
        {"description": "Tour Manager", "unit_cost": 0, "cost_type": "per_day", "applies_to": "both"},
        {"description": "Production Manager", "unit_cost": 0, "cost_type": "per_day", "applies_to": "both"},
        {"description": "Lighting Designer", "unit_cost": 0, "cost_type": "per_day", "applies_to": "both"}]},
      {"key": "production_expenses", "label": "Production Expenses", "parent_tab": "other", "items": [
        {"description": "Lighting rig", "unit_cost": 0, "cost_type": "per_show", "applies_to": "show_only"},
        {"description": "Sound rig", "unit_cost": 0, "cost_type": "per_show", "applies_to": "show_only"}]},
      {"key": "production_rehearsal_expenses", "label": "Production Rehearsal Expenses", "parent_tab": "other", "items": [
        {"description": "Rehearsal room", "unit_cost": 0, "cost_type": "per_day", "applies_to": "rehearsal_only"},
        {"description": "Production rehearsals", "unit_cost": 0, "cost_type": "per_day", "applies_to": "rehearsal_only"}]},
      {"key": "misc_expenses", "label": "Misc Expenses", "parent_tab": "other", "items": [
        {"description": "Insurance", "unit_cost": 0, "cost_type": "fixed", "applies_to": "tour"}]}]}'::jsonb),
  ('a0000000-0000-0000-0000-000000000005', 'Acoustic / Solo',
   'One artist and a tour manager, travelling light.', 'GBP', true, true, null,
   '{"categories": [
      {"key": "salaries", "label": "Salaries", "parent_tab": "salaries", "items": [
        {"description": "Tour Manager", "unit_cost": 0, "cost_type": "per_day", "applies_to": "both"}]},
      {"key": "per_diems", "label": "Per Diems", "parent_tab": "salaries", "items": [
        {"description": "Per diems", "unit_cost": 0, "cost_type": "per_person_per_day", "applies_to": "both"}]},
      {"key": "airfares_ground_transport", "label": "Airfares & Ground Transport", "parent_tab": "accommodation", "items": [
        {"description": "Train tickets", "unit_cost": 0, "cost_type": "per_person", "applies_to": "travel_only"},
        {"description": "Taxis", "unit_cost": 0, "cost_type": "per_transfer", "applies_to": "both"}]},
      {"key": "misc_expenses", "label": "Misc Expenses", "parent_tab": "other", "items": [
        {"description": "Guitar strings and consumables", "unit_cost": 0, "cost_type": "fixed", "applies_to": "tour"}]}]}'::jsonb)
on conflict (id) do update
  set name = excluded.name,
      description = excluded.description,
      currency = excluded.currency,
      includes_vat = excluded.includes_vat,
      is_system_template = true,
      artist_id = null,
      template_data = excluded.template_data,
      updated_at = private.now_text();
