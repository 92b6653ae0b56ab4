-- The membership tables' policies and the access helpers of records reached through a parent
-- record are written by generators (lib/scope_generators.sql) in 0002–0008. Databases made
-- before the generators existed get them here and the same generated definitions; the rules
-- themselves do not change.
\ir lib/scope_generators.sql

call private.scope_membership_table('artist_members', 'artist_id', 'artist');
call private.scope_membership_table('tour_members', 'tour_id', 'tour');
call private.scope_parent_helpers('tour_date', 'tour_dates', 'tour_date_id', 'tour', '{tour_id}');
call private.scope_parent_helpers('task_template', 'task_templates', 'template_id', 'artist',
                                  '{artist_id}');
call private.scope_parent_helpers('travel_leg', 'quelvar_travel_info', 'travel_info_id', 'day',
                                  '{venue_id,tour_id}');
call private.scope_parent_helpers('advance_request', 'advance_requests', 'advance_request_id',
                                  'tour', '{tour_id}');
call private.scope_parent_helpers('email_thread', 'advance_email_threads', 'thread_id', 'tour',
                                  '{tour_id}');
call private.scope_parent_helpers('rider_pack', 'rider_packs', 'rider_pack_id', 'rider_owner',
                                  '{tour_id,artist_id,artist_name}');
call private.scope_parent_helpers('merch_item', 'merch_items', 'item_id', 'tour_or_artist',
                                  '{tour_id,artist_id}');
