-- The directory's moderators (super administrators) take a place users added off a shared
-- venue, as they already can a spec document: what one contributor adds is seen by every team
-- playing the venue, so a misleading entry must be removable by someone other than its author.

create or replace function public.admin_remove_venue_nearby_place(p_venue_id text,
                                                                  p_place_id text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  result jsonb;
begin
  perform private.require_super_admin();
  update public.venues v
     set nearby_places = coalesce((select jsonb_agg(e) from jsonb_array_elements(
                                     case jsonb_typeof(v.nearby_places) when 'array'
                                       then v.nearby_places else '[]'::jsonb end) e
                                   where e ->> 'id' is distinct from p_place_id), '[]'::jsonb),
         updated_at = private.now_text()
   where v.id = p_venue_id
  returning v.nearby_places into result;
  if not found then
    raise exception 'not_found: this venue is not in the directory' using errcode = 'P0002';
  end if;
  return result;
end
$$;
revoke execute on function public.admin_remove_venue_nearby_place(text, text) from public;
grant execute on function public.admin_remove_venue_nearby_place(text, text)
  to anon, authenticated, service_role;
