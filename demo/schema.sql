-- SPDX-License-Identifier: Apache-2.0
-- Maintenance database: work orders, their workers and materials, and the code table.
-- Plain SQL that SQLite and PostgreSQL both take. Amounts and hours are NUMERIC: SQLite keeps
-- them as numbers and the data layer reads them back as exact decimal text.
CREATE TABLE prjconf (
    para_typ  CHAR(2)      NOT NULL,  -- code type: 01 department, 02 work type, 03 team, ...
    para_cd   VARCHAR(20)  NOT NULL,
    para_drpt VARCHAR(60),
    CONSTRAINT prjconf_key PRIMARY KEY (para_typ, para_cd)
);

CREATE TABLE prjmaintain (
    id             INTEGER      NOT NULL PRIMARY KEY,
    apply_dept     VARCHAR(20),
    maintain_typ   VARCHAR(4),
    maintain_level VARCHAR(4),
    apply_item_cd  VARCHAR(20),
    check_idea_typ VARCHAR(4),
    begin_dt       TIMESTAMP,
    plan_dt        TIMESTAMP,
    assign_dt      TIMESTAMP,
    site           VARCHAR(200),
    apply_item     VARCHAR(400),
    notice1        TEXT,
    apply_oper     VARCHAR(20),
    state          VARCHAR(2)
);

CREATE TABLE prjrepairman (
    maintain_id INTEGER     NOT NULL,
    team        VARCHAR(20),
    worktype    VARCHAR(20),
    worker_nm   VARCHAR(20),
    manhour     NUMERIC(6,2)
);

CREATE TABLE prjmaterial (
    maintain_id   INTEGER     NOT NULL,
    team          VARCHAR(20),
    material_id   VARCHAR(20),
    material_nm   VARCHAR(60),
    material_nums NUMERIC(12,3),
    amount        NUMERIC(12,2)
);

CREATE INDEX prjrepairman_order ON prjrepairman (maintain_id);
CREATE INDEX prjmaterial_order ON prjmaterial (maintain_id);
